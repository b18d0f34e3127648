/*
 * Implements the node object over a pugixml tree and an XPath node within it. Nodes from a
 * selection share their document's tree. CreateStandalone gives a new element a fresh tree, and
 * Place later moves it into the tree it was appended to. Element-only calls check IsElement first
 * and fail with E_FAIL on other nodes. Attribute names and values cross between BSTR and the tree
 * as UTF-8.
 */
#include "platform/xml/DomNode.h"

#include <new>
#include <string>

#include "platform/com/BstrResult.h"
#include "platform/text/CodePage.h"

namespace platform {
namespace {

std::string Utf8Of(BSTR text) {
    // A null BSTR has length 0 and gives an empty string.
    return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

}  // namespace

DomNode* DomNode::Create(DomTree tree, const pugi::xpath_node& node) {
    return new DomNode(std::move(tree), node);
}

DomNode* DomNode::CreateStandalone(const char* name) {
    auto tree = std::make_shared<pugi::xml_document>();
    const pugi::xml_node element = tree->append_child(name);
    // A null node from append_child is reported as bad_alloc, which raw_createElement turns into
    // E_OUTOFMEMORY.
    if (!element) {
        throw std::bad_alloc();
    }
    return new DomNode(std::move(tree), pugi::xpath_node(element), true);
}

void DomNode::Place(DomTree tree, pugi::xml_node node) {
    tree_ = std::move(tree);
    node_ = pugi::xpath_node(node);
    standalone_ = false;
}

bool DomNode::IsElement() const {
    // A selected attribute never counts as an element, whatever node it belongs to.
    return !node_.attribute() && node_.node().type() == pugi::node_element;
}

HRESULT DomNode::QueryInterface(REFIID iid, void** object) {
    if (IsElement()) {
        return Answer<IXMLDOMElement, IXMLDOMNode, IDispatch>(iid, object);
    }
    return Answer<IXMLDOMNode, IDispatch>(iid, object);
}

HRESULT DomNode::raw_get_tagName(BSTR* name) {
    if (!IsElement()) {
        return E_FAIL;
    }
    return ReturnUtf8AsBstr(node_.node().name(), name);
}

HRESULT DomNode::raw_getAttribute(BSTR name, VARIANT* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    // Initialised first, so the caller gets an empty VARIANT on every failure path.
    VariantInit(value);
    if (!IsElement()) {
        return E_FAIL;
    }
    try {
        const pugi::xml_attribute attribute = node_.node().attribute(Utf8Of(name).c_str());
        if (!attribute) {
            // A missing attribute is not an error: the answer is VT_NULL with S_FALSE.
            value->vt = VT_NULL;
            return S_FALSE;
        }
        BSTR text = nullptr;
        const HRESULT hr = ReturnUtf8AsBstr(attribute.value(), &text);
        if (SUCCEEDED(hr)) {
            value->vt = VT_BSTR;
            value->bstrVal = text;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DomNode::raw_setAttribute(BSTR name, VARIANT value) {
    if (!IsElement()) {
        return E_FAIL;
    }
    if (SysStringLen(name) == 0) {
        return E_INVALIDARG;
    }
    if (value.vt != VT_BSTR) {
        return DISP_E_TYPEMISMATCH;
    }
    try {
        const std::string key = Utf8Of(name);
        pugi::xml_node element = node_.node();
        // An existing attribute of that name is overwritten in place; only a new name is appended,
        // so names stay unique.
        pugi::xml_attribute attribute = element.attribute(key.c_str());
        if (!attribute) {
            attribute = element.append_attribute(key.c_str());
        }
        // A failed set_value is reported as out of memory as well.
        if (!attribute || !attribute.set_value(Utf8Of(value.bstrVal).c_str())) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform
