#pragma once
// CKIVOHPRMFieldInfo: the COM class (coclass KIVOHPRMFieldInfo) that describes one record
// field to the host's property pages: its names, flags, type, choices and the conversions
// between displayed and stored text (CKIVOHPRMFieldInfo.cpp), and the moves of its value
// between an item and the field (CKIVOHPRMFieldInfoValues.cpp). Everything is answered from
// the field's attribute map, the record types the field set hands over and the folder flag.
//
// The field set creates it and initialises it once (Initialise, then the record types and the
// current record type); an object the host creates through the class factory has no
// attributes: no names, a text type, read-only, no choices. A null out argument answers
// E_POINTER.

#include <span>
#include <utility>
#include <vector>

#include "KIVOCommon/filter/LSFieldInfo.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOHPRMSync/com/FieldMetadata.h"
#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "hostapi/ILSKIVOFieldInfo.h"
#include "platform/WinTypes.h"
#include "platform/comserver/DispatchImpl.h"
#include "platform/comserver/InterfaceMap.h"
#include "platform/comserver/ObjectRoot.h"

// IDispatch of the own dual interface, typed by KIVOHPRMSyncLib.
using KIVOHPRMFieldInfoOwnDispatch =
    platform::DispatchImpl<IKIVOHPRMFieldInfo, uuidof<IKIVOHPRMFieldInfo>(), LIBID_KIVOHPRMSyncLib,
                           KIVOHPRMSyncLibMajorVersion, KIVOHPRMSyncLibMinorVersion>;

// The host's field types that raw_get_FieldType answers.
enum class LSFieldType : LONG {
    Unknown = 0,
    Text = 2,
    Choice = 3,
    Enumeration = 4,
    Number = 5,
    DateTime = 6,
};

class CKIVOHPRMFieldInfo : public platform::ObjectRoot,
                           public KIVOHPRMFieldInfoOwnDispatch,
                           public ILSKIVOFieldInfo,
                           public LSFieldInfo {
public:
    // IKIVOHPRMFieldInfo (the identity), IDispatch, ILSKIVOFieldInfo.
    static std::span<const platform::InterfaceEntry<CKIVOHPRMFieldInfo>> InterfaceMap();

    // Field name (attribute "name") to the MAPI tag of the message property that gives an
    // e-mail's value of that field; filled by the first Initialise of the process with the
    // fixed rows and the alternative names of "HPRMSync.EmailFieldAlternativeNames".
    inline static EmailPropertyTagMap EmailFieldTagMap;

    // Takes a copy of the field's attributes and the folder flag of the field set.
    void Initialise(const FieldAttributeMap& attributes, bool isFolder);
    // The record types a record-type field offers, and the field set's current record type;
    // set by the field set after Initialise.
    void SetRecordTypes(RecordTypeInfos recordTypes, CStdStr contentTypeId);
    // Listed in "HPRMSync.ReadOnlyFieldsCsv", of an unknown type, or not marked editable.
    bool IsReadOnly();
    CStdStr GetType() const;
    // The MAPI tag that feeds this field on `item`, and whether there is one.
    std::pair<ULONG, bool> FindEmailField(ILSPropertyMap* item);

    // LSFieldInfo.
    CStdStr GetContentTypeUriPropertyName() override;
    CStdStr GetContentTypePropertyName() override;
    CStdStr GetPropertyName() override;
    // The position of the type in LSFieldInfo::GetFieldTypeIndex's table; 0 when not listed.
    LONG GetFieldType() override;

    // ILSKIVOFieldInfo, in slot order.
    HRESULT raw_get_DisplayName(BSTR* name) override;
    HRESULT raw_get_InternalName(BSTR* name) override;
    HRESULT raw_get_isReadOnly(VARIANT_BOOL* value) override;
    HRESULT raw_get_isDisplayedReadOnly(VARIANT_BOOL* value) override;
    HRESULT raw_get_isUnchecked(VARIANT_BOOL* value) override;
    HRESULT raw_get_isRequired(VARIANT_BOOL* value) override;
    HRESULT raw_get_isRequiredOnAddition(VARIANT_BOOL* value) override;
    HRESULT raw_get_isFlagA(VARIANT_BOOL* value) override;
    HRESULT raw_get_isPercentage(VARIANT_BOOL* value) override;
    HRESULT raw_get_isCurrencyField(VARIANT_BOOL* value) override;
    HRESULT raw_get_isFlagB(VARIANT_BOOL* value) override;
    HRESULT raw_get_isTimeDisplayed(VARIANT_BOOL* value) override;
    HRESULT raw_get_NumberA(LONG* value) override;
    HRESULT raw_get_TextMaxLength(LONG* value) override;
    HRESULT raw_get_CurrencyLocaleId(LONG* value) override;
    HRESULT raw_get_NumberB(LONG* value) override;
    HRESULT raw_get_isFlagC(VARIANT_BOOL* value) override;
    HRESULT raw_get_isFlagD(VARIANT_BOOL* value) override;
    HRESULT raw_unsupportedA(BSTR unused) override;
    HRESULT raw_unsupportedB(BSTR unused) override;
    HRESULT raw_get_isFlagE(VARIANT_BOOL* value) override;
    HRESULT raw_get_Default(BSTR* value) override;
    HRESULT raw_get_ChoiceCount(LONG* count) override;
    HRESULT raw_get_ChoiceAt(LONG index, BSTR* choice) override;
    HRESULT raw_unsupportedC(BSTR unused1, BSTR unused2, BSTR* unused3) override;
    HRESULT raw_get_FieldType(LONG* type) override;
    HRESULT raw_get_FieldAttribute(BSTR key, BSTR* value) override;
    HRESULT raw_get_FieldControlProgId(BSTR* progId) override;
    HRESULT raw_get_RawFieldValue(BSTR display, BSTR* raw) override;
    HRESULT raw_get_DisplayFieldValue(BSTR raw, BSTR* display) override;
    HRESULT raw_get_canBePartOfMultiItemEdit(VARIANT_BOOL* value) override;
    HRESULT raw_get_isContentTypeSelectionField(VARIANT_BOOL* value) override;
    HRESULT raw_get_RawContentTypeValue(BSTR name, BSTR* uri) override;
    // Stores `value` as the field's value on `item` (CKIVOHPRMFieldInfoValues.cpp).
    HRESULT raw_applyFieldChange(ILSPropertyMap* item, BSTR value, LONG flag) override;
    // The field's value for `item` (CKIVOHPRMFieldInfoValues.cpp).
    HRESULT raw_get_FieldValueFromMap(ILSPropertyMap* item, VARIANT_BOOL useDefault,
                                      BSTR* value) override;
    HRESULT raw_get_isFlagF(VARIANT_BOOL* value) override;

protected:
    // Loads the Boolean choice texts (strings 4125 and 4126) while the yes text is empty.
    // Throws nothing but std::bad_alloc.
    CKIVOHPRMFieldInfo();
    ~CKIVOHPRMFieldInfo() override;

private:
    // Fills EmailFieldTagMap: the fixed rows, then the configured alternative names.
    static void FillEmailFieldTagMap();

    // The attribute's text; empty when absent.
    CStdStr Attribute(const char16_t* key) const;
    // Attribute "type" equals `type` without regard to case.
    bool HasType(const char16_t* type) const;
    bool IsBoolean() const;
    bool IsRecordTypeField() const;
    // The choices of a record-type field: the names of the record types of the folder flag.
    std::vector<CStdStr> RecordTypeChoices() const;
    // The first record type named `name` (any case); null when there is none.
    const RecordTypeInfo* FindRecordTypeByName(const CStdStr& name) const;
    // The value of a message property for this field, read by the tag's type.
    CStdStr ReadEmailValue(ILSPropertyMap* item, ULONG tag);
    CStdStr ReadEmailText(ILSPropertyMap* item, ULONG tag);
    CStdStr ReadEmailBoolean(ILSPropertyMap* item, ULONG tag);
    // Writes `value` under `name`; a failure is logged and thrown.
    static void WriteValue(ILSPropertyMap* item, const CStdStr& name, const CStdStr& value);

    CStdStr _contentTypeId;        // the field set's current record type
    RecordTypeInfos _recordTypes;  // what a record-type field offers
    bool _isFolder = false;        // the described item is a folder
};
