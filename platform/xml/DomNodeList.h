#pragma once
// The nodes an XPath selection found, in document order, with a cursor for nextNode.

#include "platform/xml/DomNodeMethods.h"

namespace platform {

class DomNodeList final : public ComObject<DispatchStubs<IXMLDOMNodeList>> {
public:
    // A new list with one reference.
    static DomNodeList* Create(DomTree tree, pugi::xpath_node_set nodes);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT raw_get_item(LONG index, IXMLDOMNode** node) override;
    HRESULT raw_get_length(LONG* length) override;
    HRESULT raw_nextNode(IXMLDOMNode** node) override;
    HRESULT raw_reset() override;

private:
    DomNodeList(DomTree tree, pugi::xpath_node_set nodes)
        : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

    DomTree tree_;
    pugi::xpath_node_set nodes_;
    LONG cursor_ = 0;
};

}  // namespace platform
