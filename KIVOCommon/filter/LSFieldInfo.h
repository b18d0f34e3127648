#pragma once
// LSFieldInfo: the base of a field description, one object per repository field that the
// host's property pages show and edit. It holds the field's attributes and keeps the item's
// list of edited fields ("Quellix.ChangedFields"), which LSPropertyHelpers::getChangedFields
// reads back.
//
// A changed-field record is "\n<property name>\t<field name>\t<type index>\n"; the list is
// the records in the order the fields were first edited. A record carries no value.

#include <map>

#include "CorvaneCommon/CStdStr.h"
#include "hostapi/ILSPropertyMap.h"
#include "platform/WinTypes.h"

class LSFieldInfo {
public:
    // Display texts of the yes and no choices of a Boolean field, loaded by the derived class.
    inline static CStdStr BooleanYesText;
    inline static CStdStr BooleanNoText;

    virtual ~LSFieldInfo();
    // Name of the item property that holds the record type's identifier.
    virtual CStdStr GetContentTypeUriPropertyName() = 0;
    // Name of the item property of the record-type field.
    virtual CStdStr GetContentTypePropertyName() = 0;
    // Name of the item property that stores this field.
    virtual CStdStr GetPropertyName() = 0;
    // The field's type index (GetFieldTypeIndex of its "type" attribute).
    virtual LONG GetFieldType() = 0;

    // Adds this field's record to the item's list, writing only when the list changes. A
    // failed write is logged and thrown as the host's HRESULT; a null item throws E_INVALIDARG.
    void markFieldAsChanged(ILSPropertyMap* item);
    // `text` with this field's record appended unless already there; a change of the record
    // type also leaves one record of the identifier property, at the end.
    CStdStr UpdateChangedFields(CStdStr text);
    // This field's record.
    CStdStr GetChangedFieldRecord();

    static CStdStr FormatChangedFieldRecord(const CStdStr& propertyName, const CStdStr& fieldName,
                                            LONG typeIndex);
    // `text` without the records of `propertyName` (compared without regard to case).
    static CStdStr RemoveChangedFieldRecord(const CStdStr& propertyName, const CStdStr& text);
    // Position of `type` (any case) in "Unknown", "String", "Choice", "MultiChoice", "List",
    // "BigNumber", "Number", "Boolean", "Datetime", "TaxonomyFieldType", "URL", "Note",
    // "User", "UserMulti", "Lookup", "TaxonomyFieldTypeMulti"; 16 when not listed.
    static LONG GetFieldTypeIndex(const CStdStr& type);

protected:
    // The field's attributes by exact name ("name", "type", ...), filled by the derived class.
    std::map<CStdStr, CStdStr> _fieldInfoNameValueMap;
};
