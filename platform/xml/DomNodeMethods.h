#pragma once
// The IXMLDOMNode methods shared by the DOM's node and document classes, over a pugixml
// tree. Every object of a tree holds the tree, so a node outlives a reload of its document.

#include <memory>

#include <pugixml.hpp>

#include "platform/com/ComObject.h"
#include "platform/xml/XmlDom.h"

namespace platform {

using DomTree = std::shared_ptr<pugi::xml_document>;

namespace dom {

HRESULT Text(const pugi::xpath_node& node, BSTR* text);
HRESULT Xml(const pugi::xpath_node& node, BSTR* xml);
HRESULT SelectSingle(const DomTree& tree, const pugi::xpath_node& context, BSTR query,
                     IXMLDOMNode** node);
HRESULT SelectAll(const DomTree& tree, const pugi::xpath_node& context, BSTR query,
                  IXMLDOMNodeList** nodes);
HRESULT PutText(const pugi::xpath_node& node, BSTR text);
HRESULT AppendChild(const DomTree& tree, const pugi::xpath_node& parent, IXMLDOMNode* child,
                    IXMLDOMNode** appended);

}  // namespace dom

template <class I>
class DomNodeMethods : public DispatchStubs<I> {
public:
    HRESULT raw_get_text(BSTR* text) override { return dom::Text(Context(), text); }
    HRESULT raw_get_xml(BSTR* xml) override { return dom::Xml(Context(), xml); }
    HRESULT raw_selectSingleNode(BSTR query, IXMLDOMNode** node) override {
        return dom::SelectSingle(Tree(), Context(), query, node);
    }
    HRESULT raw_selectNodes(BSTR query, IXMLDOMNodeList** nodes) override {
        return dom::SelectAll(Tree(), Context(), query, nodes);
    }
    HRESULT raw_put_text(BSTR text) override { return dom::PutText(Context(), text); }
    HRESULT raw_appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) override {
        return dom::AppendChild(Tree(), Context(), child, appended);
    }

protected:
    ~DomNodeMethods() = default;
    virtual const DomTree& Tree() const = 0;
    virtual pugi::xpath_node Context() const = 0;
};

}  // namespace platform
