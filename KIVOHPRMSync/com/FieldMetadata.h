#pragma once
// What the field set and the field info share: a record type as they describe it to the host
// (a content type in the host's words, its uri the content-type id), the attribute map of one
// field, and the item property names of fields.

#include <map>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

struct RecordTypeInfo {
    CStdStr name;
    CStdStr uri;  // decimal text, as the catalogue writes it
    LONG containerLevel = 0;
    bool containerLevelInclusive = false;  // the catalogue's "ContainerLevelInclusive" is "1"
    bool isFolder = false;                 // a container record type (IsContainerBehaviour)
};

using RecordTypeInfos = std::vector<RecordTypeInfo>;

// One field's attributes under exact keys: "name", "displayName", "type", "length",
// "readOnly", "required", "multiEdit", "defaultValue", "lookupValuesTsv",
// "uncheckedByDefault". Every field the field set loads has all ten.
using FieldAttributeMap = std::map<CStdStr, CStdStr>;

// The item property of the record-type field, and the one that holds the record type's uri.
inline constexpr char16_t kRecordTypePropertyName[] = u"HPRM-RecordRecordType";
inline constexpr char16_t kRecordTypeUriPropertyName[] = u"HPRM-RecordRecordTypeKIVOUri";

// The item property of the field `fieldName`: "HPRM", "_" and the name, through
// LSSyncHelper::EncodeFieldName ("RecordTitle" gives "HPRM-RecordTitle").
CStdStr FieldPropertyName(const CStdStr& fieldName);

// The text of `attributes` under `key`; empty when absent.
CStdStr AttributeOf(const FieldAttributeMap& attributes, const char16_t* key);

// Throws E_POINTER for a null out argument of a COM method (inside its guard).
template <class T>
void RequireOut(const T* out) {
    if (out == nullptr) {
        throw E_POINTER;
    }
}

// A COM method's answer into its out argument: S_OK, or E_POINTER for a null one. A text goes
// out as a new BSTR for the caller.
HRESULT AnswerBool(VARIANT_BOOL* out, bool value);
HRESULT AnswerLong(LONG* out, LONG value);
HRESULT AnswerText(BSTR* out, const CStdStr& text);
