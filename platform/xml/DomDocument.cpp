/*
 * Wraps a pugixml tree as the COM document object. Both ways of loading, raw bytes and a BSTR
 * converted to UTF-8, go through Load. Load parses into a new tree, checks it with IsAcceptable
 * and replaces tree_ whatever the outcome. createElement hands out a DomNode that has a tree of
 * its own, and setProperty accepts only the XPath selection language.
 */
#include "platform/xml/DomDocument.h"

#include <new>
#include <string>

#include "platform/text/CodePage.h"
#include "platform/xml/DomNode.h"

namespace platform {
namespace {

// As a fragment, so that text beside the document element is kept and then refused.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;

// A document has one element at its top, no text there, and no document type declaration
// (whose entities would otherwise stay unexpanded or be expanded from outside).
bool IsAcceptable(const pugi::xml_document& tree) {
    // With parse_fragment the top level keeps whatever the text held beside its element, so each
    // top-level node's type is checked here.
    int elements = 0;
    for (const pugi::xml_node& node : tree.children()) {
        switch (node.type()) {
            case pugi::node_element:
                ++elements;
                break;
            case pugi::node_declaration:
            case pugi::node_comment:
            case pugi::node_pi:
                break;
            // Text, CDATA, a document type declaration or any other kind refuses the whole
            // document.
            default:
                return false;
        }
    }
    // Zero elements, as in empty text, fails just as two or more do.
    return elements == 1;
}

}  // namespace

DomDocument* DomDocument::Create() {
    return new DomDocument;
}

DomDocument::DomDocument() : tree_(std::make_shared<pugi::xml_document>()) {}

HRESULT DomDocument::QueryInterface(REFIID iid, void** object) {
    return Answer<IXMLDOMDocument2, IXMLDOMDocument, IXMLDOMNode, IDispatch>(iid, object);
}

bool DomDocument::Load(std::string_view bytes, pugi::xml_encoding encoding) {
    // A new tree is built instead of loading into tree_ in place, so node objects that share the
    // previous tree keep it unchanged.
    auto fresh = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result =
        fresh->load_buffer(bytes.data(), bytes.size(), kParseOptions, encoding);
    const bool loaded = result && IsAcceptable(*fresh);
    if (!loaded) {
        // A failed load leaves an empty document rather than a partial one.
        fresh->reset();
    }
    tree_ = std::move(fresh);
    return loaded;
}

bool DomDocument::LoadBytes(std::string_view bytes) {
    return Load(bytes, pugi::encoding_auto);
}

HRESULT DomDocument::raw_loadXML(BSTR xml, VARIANT_BOOL* loaded) {
    if (loaded == nullptr) {
        return E_POINTER;
    }
    try {
        // The text is already converted to UTF-8, so the parser is told the encoding instead of
        // detecting it.
        const bool ok =
            Load(Utf16ToUtf8(std::u16string_view(xml, SysStringLen(xml))), pugi::encoding_utf8);
        *loaded = ok ? VARIANT_TRUE : VARIANT_FALSE;
        // Text that does not parse or is refused gives S_FALSE with VARIANT_FALSE, not an error
        // code.
        return ok ? S_OK : S_FALSE;
    } catch (const std::bad_alloc&) {
        *loaded = VARIANT_FALSE;
        return E_OUTOFMEMORY;
    }
}

HRESULT DomDocument::raw_createElement(BSTR tagName, IXMLDOMElement** element) {
    if (element == nullptr) {
        return E_POINTER;
    }
    *element = nullptr;
    // A null BSTR has length 0, so it is refused here too, with *element already null.
    if (SysStringLen(tagName) == 0) {
        return E_INVALIDARG;
    }
    try {
        const std::string name = Utf16ToUtf8(std::u16string_view(tagName, SysStringLen(tagName)));
        *element = DomNode::CreateStandalone(name.c_str());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DomDocument::raw_setProperty(BSTR name, VARIANT value) {
    // The name is compared case-sensitively; any other property fails with E_FAIL, and
    // SelectionLanguage with anything but the BSTR "XPath" fails with E_INVALIDARG.
    if (std::u16string_view(name, SysStringLen(name)) != u"SelectionLanguage") {
        return E_FAIL;
    }
    const bool xpath = value.vt == VT_BSTR &&
                       std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) == u"XPath";
    return xpath ? S_OK : E_INVALIDARG;
}

}  // namespace platform
