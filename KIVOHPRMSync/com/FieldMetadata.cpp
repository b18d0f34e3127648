/*
 * Shared helpers for the field set and the field info: they turn a field name into its item
 * property name, read one attribute with an empty default, and write a COM method's answer into
 * its out argument.
 */
#include "KIVOHPRMSync/com/FieldMetadata.h"

#include "KIVOCommon/filter/LSSyncHelper.h"
#include "KIVOCommon/filter/NamedProperties.h"

CStdStr FieldPropertyName(const CStdStr& fieldName) {
    return LSSyncHelper::EncodeFieldName(CStdStr(NamedProperties::RepositoryTypeHPRM) + u"_" +
                                         fieldName);
}

CStdStr AttributeOf(const FieldAttributeMap& attributes, const char16_t* key) {
    // find rather than operator[], so a missing key neither adds an entry nor throws; it just
    // gives the empty text.
    const auto found = attributes.find(key);
    return found == attributes.end() ? CStdStr() : found->second;
}

HRESULT AnswerBool(VARIANT_BOOL* out, bool value) {
    if (out == nullptr) {
        // A null out argument is answered here as E_POINTER, not thrown; RequireOut is the
        // throwing form.
        return E_POINTER;
    }
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT AnswerLong(LONG* out, LONG value) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

HRESULT AnswerText(BSTR* out, const CStdStr& text) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = text.AllocSysString();
    return S_OK;
}
