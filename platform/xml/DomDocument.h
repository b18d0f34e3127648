#pragma once
// The XML DOM document of the class "msxml2.DOMDocument": loads text with loadXML (or bytes,
// for an HTTP reply), selects with XPath, builds with createElement and appendChild, and
// writes itself out. No document type definition
// is read and no entity of one is expanded: a document that declares one does not load.
// XPath names match literally: "m:error" selects elements named "m:error", without any
// namespace declaration.

#include <string_view>

#include "platform/xml/DomNodeMethods.h"

inline constexpr CLSID CLSID_DOMDocument =
    platform::GuidOf("{D7B73D64-0907-413F-90E6-09A9A3BA7A30}");

namespace platform {

inline constexpr char16_t DomDocumentProgId[] = u"msxml2.DOMDocument";

class DomDocument final : public ComObject<DomNodeMethods<IXMLDOMDocument2>> {
public:
    // A new empty document with one reference.
    static DomDocument* Create();

    // Replaces the document by the one parsed from `bytes`, whose encoding is read from its
    // byte-order mark or declaration (else UTF-8); false (and an empty document) when they
    // hold no acceptable document.
    bool LoadBytes(std::string_view bytes);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT raw_loadXML(BSTR xml, VARIANT_BOOL* loaded) override;
    HRESULT raw_createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT raw_setProperty(BSTR name, VARIANT value) override;

private:
    DomDocument();
    bool Load(std::string_view bytes, pugi::xml_encoding encoding);
    const DomTree& Tree() const override { return tree_; }
    pugi::xpath_node Context() const override { return pugi::xpath_node(*tree_); }

    DomTree tree_;
};

}  // namespace platform
