/*
 * Both helpers write into the caller's CStdStr only when a text is found, so a failed lookup
 * leaves it as it was.
 */
#include "KIVOHPRMSync/filter/XmlNodeText.h"

bool SelectedText(IXMLDOMNode* node, const char16_t* query, CStdStr& text) {
    const IXMLDOMNodePtr found = node->selectSingleNode(query);
    if (!found) {
        return false;
    }
    text = CStdStr(found->get_text());
    return true;
}

bool AttributeText(IXMLDOMElement* element, const char16_t* name, CStdStr& text) {
    const _variant_t value = element->getAttribute(name);
    // Any variant that is not a string, as for a missing attribute, counts as no attribute.
    if (value.vt != VT_BSTR) {
        return false;
    }
    text = CStdStr(_bstr_t(value));
    return true;
}
