/*
 * Serves an XPath node set as a COM node list whose items are new DomNode objects over the same
 * shared tree, while nextNode reads through raw_get_item at a cursor that only a successful fetch
 * moves on.
 */
#include "platform/xml/DomNodeList.h"

#include "platform/xml/DomNode.h"

namespace platform {

DomNodeList* DomNodeList::Create(DomTree tree, pugi::xpath_node_set nodes) {
    return new DomNodeList(std::move(tree), std::move(nodes));
}

HRESULT DomNodeList::QueryInterface(REFIID iid, void** object) {
    return Answer<IXMLDOMNodeList, IDispatch>(iid, object);
}

HRESULT DomNodeList::raw_get_item(LONG index, IXMLDOMNode** node) {
    if (node == nullptr) {
        return E_POINTER;
    }
    *node = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) {
        return S_FALSE;
    }
    *node = DomNode::Create(tree_, nodes_[static_cast<size_t>(index)]);
    return S_OK;
}

HRESULT DomNodeList::raw_get_length(LONG* length) {
    if (length == nullptr) {
        return E_POINTER;
    }
    *length = static_cast<LONG>(nodes_.size());
    return S_OK;
}

HRESULT DomNodeList::raw_nextNode(IXMLDOMNode** node) {
    const HRESULT hr = raw_get_item(cursor_, node);
    // On S_FALSE or E_POINTER the cursor stays put, so calls past the end keep answering S_FALSE
    // until reset.
    if (hr == S_OK) {
        ++cursor_;
    }
    return hr;
}

HRESULT DomNodeList::raw_reset() {
    cursor_ = 0;
    return S_OK;
}

}  // namespace platform
