#pragma once
// The XML DOM interfaces as the program uses them: a node (text, xml, XPath selection), a
// node list, an element, a document (loadXML) and a document with properties
// (setProperty "SelectionLanguage"). They are declared together because they refer to each
// other, as an imported type library declares them. Each raw_ method has the wrapper of a
// type-library import: the name without raw_, returning the out value and throwing
// _com_error with the interface's IID on failure.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

class IXMLDOMNode;
class IXMLDOMNodeList;
class IXMLDOMElement;
class IXMLDOMDocument;
class IXMLDOMDocument2;
LS_DECLARE_INTERFACE_ID(IXMLDOMNode, "{F1078DB4-76C0-4F86-962F-7267F18597B1}");
LS_DECLARE_INTERFACE_ID(IXMLDOMNodeList, "{B331C504-8002-46AF-9FF5-4E228DE466CA}");
LS_DECLARE_INTERFACE_ID(IXMLDOMElement, "{10D9FC3A-51F6-4C89-A450-3CC0A132B325}");
LS_DECLARE_INTERFACE_ID(IXMLDOMDocument, "{7F787B7D-99C8-4CB0-A181-118C7D604093}");
LS_DECLARE_INTERFACE_ID(IXMLDOMDocument2, "{347AE54A-F014-44E9-AE90-3A0DC3F50143}");
LS_SMARTPTR_TYPEDEF(IXMLDOMNode);
LS_SMARTPTR_TYPEDEF(IXMLDOMNodeList);
LS_SMARTPTR_TYPEDEF(IXMLDOMElement);
LS_SMARTPTR_TYPEDEF(IXMLDOMDocument);
LS_SMARTPTR_TYPEDEF(IXMLDOMDocument2);

class IXMLDOMNode : public IDispatch {
public:
    // The string value of the node: the text of all its descendants in document order (an
    // attribute's or a text node's own value).
    virtual HRESULT raw_get_text(BSTR* text) = 0;
    // The node written as XML.
    virtual HRESULT raw_get_xml(BSTR* xml) = 0;
    // The first node that the XPath expression selects from this node: S_OK, or S_FALSE with
    // a null node when none. E_FAIL for an expression that is no node-set XPath.
    virtual HRESULT raw_selectSingleNode(BSTR query, IXMLDOMNode** node) = 0;
    // Every node the expression selects, in document order (possibly none).
    virtual HRESULT raw_selectNodes(BSTR query, IXMLDOMNodeList** nodes) = 0;

    _bstr_t get_text();
    _bstr_t get_xml();
    IXMLDOMNodePtr selectSingleNode(_bstr_t query);
    IXMLDOMNodeListPtr selectNodes(_bstr_t query);

protected:
    ~IXMLDOMNode() = default;
};

class IXMLDOMNodeList : public IDispatch {
public:
    // The node at `index` from 0: S_OK, or S_FALSE with null outside the list.
    virtual HRESULT raw_get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT raw_get_length(LONG* length) = 0;
    // The node at the list's cursor, which then moves on: S_OK, or S_FALSE with null at the
    // end.
    virtual HRESULT raw_nextNode(IXMLDOMNode** node) = 0;
    // Puts the cursor back to the first node.
    virtual HRESULT raw_reset() = 0;

    IXMLDOMNodePtr get_item(LONG index);
    LONG get_length();
    IXMLDOMNodePtr nextNode();
    HRESULT reset();

protected:
    ~IXMLDOMNodeList() = default;
};

class IXMLDOMElement : public IXMLDOMNode {
public:
    virtual HRESULT raw_get_tagName(BSTR* name) = 0;

    _bstr_t get_tagName();

protected:
    ~IXMLDOMElement() = default;
};

class IXMLDOMDocument : public IXMLDOMNode {
public:
    // Replaces the document by the one parsed from `xml`. S_OK with VARIANT_TRUE; S_FALSE
    // with VARIANT_FALSE (and an empty document) when the text is not a well-formed document
    // or declares a document type: no DTD is read and no entity of one is expanded.
    virtual HRESULT raw_loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;

    VARIANT_BOOL loadXML(_bstr_t xml);

protected:
    ~IXMLDOMDocument() = default;
};

class IXMLDOMDocument2 : public IXMLDOMDocument {
public:
    // "SelectionLanguage" accepts "XPath", the only language there is (E_INVALIDARG for
    // another value); other names answer E_FAIL.
    virtual HRESULT raw_setProperty(BSTR name, VARIANT value) = 0;

    HRESULT setProperty(_bstr_t name, const _variant_t& value);

protected:
    ~IXMLDOMDocument2() = default;
};

inline _bstr_t IXMLDOMNode::get_text() {
    return platform::CallRaw(this, &IXMLDOMNode::raw_get_text);
}
inline _bstr_t IXMLDOMNode::get_xml() {
    return platform::CallRaw(this, &IXMLDOMNode::raw_get_xml);
}
inline IXMLDOMNodePtr IXMLDOMNode::selectSingleNode(_bstr_t query) {
    return platform::CallRaw(this, &IXMLDOMNode::raw_selectSingleNode, query);
}
inline IXMLDOMNodeListPtr IXMLDOMNode::selectNodes(_bstr_t query) {
    return platform::CallRaw(this, &IXMLDOMNode::raw_selectNodes, query);
}
inline IXMLDOMNodePtr IXMLDOMNodeList::get_item(LONG index) {
    return platform::CallRaw(this, &IXMLDOMNodeList::raw_get_item, index);
}
inline LONG IXMLDOMNodeList::get_length() {
    return platform::CallRaw(this, &IXMLDOMNodeList::raw_get_length);
}
inline IXMLDOMNodePtr IXMLDOMNodeList::nextNode() {
    return platform::CallRaw(this, &IXMLDOMNodeList::raw_nextNode);
}
inline HRESULT IXMLDOMNodeList::reset() {
    return platform::RaiseOnFailure(raw_reset(), this);
}
inline _bstr_t IXMLDOMElement::get_tagName() {
    return platform::CallRaw(this, &IXMLDOMElement::raw_get_tagName);
}
inline VARIANT_BOOL IXMLDOMDocument::loadXML(_bstr_t xml) {
    return platform::CallRaw(this, &IXMLDOMDocument::raw_loadXML, xml);
}
inline HRESULT IXMLDOMDocument2::setProperty(_bstr_t name, const _variant_t& value) {
    return platform::RaiseOnFailure(raw_setProperty(name, value), this);
}
