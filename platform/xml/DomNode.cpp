#include "platform/xml/DomNode.h"

#include "platform/com/BstrResult.h"

namespace platform {

DomNode* DomNode::Create(DomTree tree, const pugi::xpath_node& node) {
    return new DomNode(std::move(tree), node);
}

bool DomNode::IsElement() const {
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

}  // namespace platform
