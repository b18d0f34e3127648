#pragma once
// A node of a DOM tree (an element, attribute, text or other node) as the XPath selection of
// a document hands it out, or an element that createElement made: that one stands alone in a
// tree of its own until appendChild places it, and then follows it into its new tree. It
// answers IXMLDOMElement only when it is an element.

#include "platform/xml/DomNodeMethods.h"

namespace platform {

class DomNode final : public ComObject<DomNodeMethods<IXMLDOMElement>> {
public:
    // A new node object with one reference.
    static DomNode* Create(DomTree tree, const pugi::xpath_node& node);
    // A new element named `name` (UTF-8) alone in a tree of its own, with one reference.
    static DomNode* CreateStandalone(const char* name);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT raw_get_tagName(BSTR* name) override;
    HRESULT raw_getAttribute(BSTR name, VARIANT* value) override;
    HRESULT raw_setAttribute(BSTR name, VARIANT value) override;

    const DomTree& OwnTree() const { return tree_; }
    const pugi::xpath_node& Node() const { return node_; }
    // An element from createElement that appendChild has not placed yet.
    bool IsStandalone() const { return standalone_; }
    // The element now stands at `node` of `tree`.
    void Place(DomTree tree, pugi::xml_node node);

private:
    DomNode(DomTree tree, const pugi::xpath_node& node, bool standalone = false)
        : tree_(std::move(tree)), node_(node), standalone_(standalone) {}
    const DomTree& Tree() const override { return tree_; }
    pugi::xpath_node Context() const override { return node_; }
    bool IsElement() const;

    DomTree tree_;
    pugi::xpath_node node_;
    bool standalone_;
};

}  // namespace platform
