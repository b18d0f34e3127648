#pragma once
// Texts read from the nodes of an XML DOM document: what an XPath query selects below a node,
// and an element's attribute.

#include "CorvaneCommon/CStdStr.h"
#include "platform/xml/XmlDom.h"

// The text of the node `query` selects below `node`; false (and `text` as it was) when it
// selects none.
bool SelectedText(IXMLDOMNode* node, const char16_t* query, CStdStr& text);
// The text of the attribute `name` of `element`; false (and `text` as it was) when it has none.
bool AttributeText(IXMLDOMElement* element, const char16_t* name, CStdStr& text);
