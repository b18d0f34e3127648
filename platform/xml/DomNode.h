#pragma once
// A node of a DOM tree (an element, attribute, text or other node) as the XPath selection of
// a document hands it out. It answers IXMLDOMElement only when it is an element.

#include "platform/xml/DomNodeMethods.h"

namespace platform {

class DomNode final : public ComObject<DomNodeMethods<IXMLDOMElement>> {
public:
    // A new node object with one reference.
    static DomNode* Create(DomTree tree, const pugi::xpath_node& node);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT raw_get_tagName(BSTR* name) override;

private:
    DomNode(DomTree tree, const pugi::xpath_node& node) : tree_(std::move(tree)), node_(node) {}
    const DomTree& Tree() const override { return tree_; }
    pugi::xpath_node Context() const override { return node_; }
    bool IsElement() const;

    DomTree tree_;
    pugi::xpath_node node_;
};

}  // namespace platform
