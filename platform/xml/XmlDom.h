#pragma once
// The XML DOM interfaces as the program uses them: a node (text, xml, XPath selection,
// appendChild), a node list, an element (attributes), a document (loadXML, createElement) and
// a document with properties (setProperty "SelectionLanguage"). They are declared together because
// they refer to each other, as an imported type library declares them. Each raw_ method has the
// wrapper of a type-library import: the name without raw_, returning the out value and throwing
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
    // An element's content becomes the one text `text` (none when empty); an attribute or a
    // text node takes it as its value. E_FAIL for a document.
    virtual HRESULT raw_put_text(BSTR text) = 0;
    // Appends `child` as the last child of this element (or of a document without an element)
    // and hands out the appended node. A node of this node's tree moves; a node of another
    // tree goes in as a deep copy, and an element that createElement made and that was never
    // placed becomes that copy (its object follows it). E_INVALIDARG for a child that is no
    // element or text of this DOM; E_FAIL for a place that cannot hold it (a node inside
    // `child` itself, a second document element, an attribute).
    virtual HRESULT raw_appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) = 0;

    _bstr_t get_text();
    _bstr_t get_xml();
    IXMLDOMNodePtr selectSingleNode(_bstr_t query);
    IXMLDOMNodeListPtr selectNodes(_bstr_t query);
    void put_text(_bstr_t text);
    IXMLDOMNodePtr appendChild(IXMLDOMNode* child);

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
    // The attribute's text as VT_BSTR: S_OK; S_FALSE with VT_NULL when there is none.
    virtual HRESULT raw_getAttribute(BSTR name, VARIANT* value) = 0;
    // Sets the attribute to the text of `value`, a VT_BSTR (DISP_E_TYPEMISMATCH for another
    // type); a new attribute comes after the others, an existing one keeps its place.
    // E_INVALIDARG for an empty name.
    virtual HRESULT raw_setAttribute(BSTR name, VARIANT value) = 0;

    _bstr_t get_tagName();
    _variant_t getAttribute(_bstr_t name);
    HRESULT setAttribute(_bstr_t name, const _variant_t& value);

protected:
    ~IXMLDOMElement() = default;
};

class IXMLDOMDocument : public IXMLDOMNode {
public:
    // Replaces the document by the one parsed from `xml`. S_OK with VARIANT_TRUE; S_FALSE
    // with VARIANT_FALSE (and an empty document) when the text is not a well-formed document
    // or declares a document type: no DTD is read and no entity of one is expanded.
    virtual HRESULT raw_loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;
    // A new element named `tagName` that belongs to no place yet: appendChild places it.
    // E_INVALIDARG for an empty name.
    virtual HRESULT raw_createElement(BSTR tagName, IXMLDOMElement** element) = 0;

    VARIANT_BOOL loadXML(_bstr_t xml);
    IXMLDOMElementPtr createElement(_bstr_t tagName);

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
inline void IXMLDOMNode::put_text(_bstr_t text) {
    platform::RaiseOnFailure(raw_put_text(text), this);
}
inline IXMLDOMNodePtr IXMLDOMNode::appendChild(IXMLDOMNode* child) {
    return platform::CallRaw(this, &IXMLDOMNode::raw_appendChild, child);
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
inline _variant_t IXMLDOMElement::getAttribute(_bstr_t name) {
    _variant_t value;
    platform::RaiseOnFailure(raw_getAttribute(name, value.GetAddress()), this);
    return value;
}
inline HRESULT IXMLDOMElement::setAttribute(_bstr_t name, const _variant_t& value) {
    return platform::RaiseOnFailure(raw_setAttribute(name, value), this);
}
inline VARIANT_BOOL IXMLDOMDocument::loadXML(_bstr_t xml) {
    return platform::CallRaw(this, &IXMLDOMDocument::raw_loadXML, xml);
}
inline IXMLDOMElementPtr IXMLDOMDocument::createElement(_bstr_t tagName) {
    return platform::CallRaw(this, &IXMLDOMDocument::raw_createElement, tagName);
}
inline HRESULT IXMLDOMDocument2::setProperty(_bstr_t name, const _variant_t& value) {
    return platform::RaiseOnFailure(raw_setProperty(name, value), this);
}
