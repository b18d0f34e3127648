/*
 * Declares the COM interface the host implements for each field. The pure virtual raw methods fix
 * their vtable slots by their order, and inline wrappers sit over them. A wrapper with an out
 * value passes the raw member pointer, with its in-arguments, to platform::CallRaw. A wrapper
 * without one sends the raw HRESULT through the private Check, which hands it to
 * platform::RaiseOnFailure together with this object. The protected destructor leaves the object's
 * lifetime to IUnknown's reference counting.
 */
#pragma once
// ILSKIVOFieldInfo: the host's view of one repository field (its names, flags, type, choices
// and value conversions), methods in slot order after IUnknown's. Each raw_ method has the
// wrapper a type-library import gives: the same name without raw_, returning the out value
// and throwing _com_error with this interface's IID on failure.
//
// Argument types of the methods no caller uses, chosen once: raw_unsupportedA and
// raw_unsupportedB take a BSTR; raw_unsupportedC takes (BSTR, BSTR, BSTR*). The host's long
// is LONG.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

// Only pointers to ILSPropertyMap appear here, so a declaration is enough and its header is not
// included.
class ILSPropertyMap;

class ILSKIVOFieldInfo;
// A COM interface is known by this GUID together with the slot order below. Both must match the
// host's implementation, or calls land in the wrong method.
LS_DECLARE_INTERFACE_ID(ILSKIVOFieldInfo, "{055209CB-4B01-4CEE-A749-0497D8AB58FA}");

class ILSKIVOFieldInfo : public IUnknown {
public:
    // The slots follow IUnknown's three. Inserting, removing or reordering any raw method shifts
    // every later slot and breaks calls into an existing host object.
    virtual HRESULT raw_get_DisplayName(BSTR* name) = 0;
    virtual HRESULT raw_get_InternalName(BSTR* name) = 0;
    virtual HRESULT raw_get_isReadOnly(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isDisplayedReadOnly(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isUnchecked(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isRequired(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isRequiredOnAddition(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isFlagA(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isPercentage(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isCurrencyField(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isFlagB(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isTimeDisplayed(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_NumberA(LONG* value) = 0;
    virtual HRESULT raw_get_TextMaxLength(LONG* value) = 0;
    virtual HRESULT raw_get_CurrencyLocaleId(LONG* value) = 0;
    virtual HRESULT raw_get_NumberB(LONG* value) = 0;
    virtual HRESULT raw_get_isFlagC(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isFlagD(VARIANT_BOOL* value) = 0;
    // These two take an in-text and return only an HRESULT, so their wrappers go through Check
    // rather than CallRaw.
    virtual HRESULT raw_unsupportedA(BSTR unused) = 0;
    virtual HRESULT raw_unsupportedB(BSTR unused) = 0;
    virtual HRESULT raw_get_isFlagE(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_Default(BSTR* value) = 0;
    virtual HRESULT raw_get_ChoiceCount(LONG* count) = 0;
    // The index is a LONG chosen by the caller; get_ChoiceCount gives how many choices the host
    // holds.
    virtual HRESULT raw_get_ChoiceAt(LONG index, BSTR* choice) = 0;
    virtual HRESULT raw_unsupportedC(BSTR unused1, BSTR unused2, BSTR* unused3) = 0;
    virtual HRESULT raw_get_FieldType(LONG* type) = 0;
    virtual HRESULT raw_get_FieldAttribute(BSTR key, BSTR* value) = 0;
    virtual HRESULT raw_get_FieldControlProgId(BSTR* progId) = 0;
    virtual HRESULT raw_get_RawFieldValue(BSTR display, BSTR* raw) = 0;
    virtual HRESULT raw_get_DisplayFieldValue(BSTR raw, BSTR* display) = 0;
    virtual HRESULT raw_get_canBePartOfMultiItemEdit(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_isContentTypeSelectionField(VARIANT_BOOL* value) = 0;
    virtual HRESULT raw_get_RawContentTypeValue(BSTR name, BSTR* uri) = 0;
    virtual HRESULT raw_applyFieldChange(ILSPropertyMap* item, BSTR value, LONG flag) = 0;
    // useDefault sits between the item and the out text; only the out text becomes the wrapper's
    // result.
    virtual HRESULT raw_get_FieldValueFromMap(ILSPropertyMap* item, VARIANT_BOOL useDefault,
                                              BSTR* value) = 0;
    virtual HRESULT raw_get_isFlagF(VARIANT_BOOL* value) = 0;

    // CallRaw gets the raw member pointer and this object; the raw method's trailing out pointer
    // is what comes back here.
    _bstr_t get_DisplayName() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_DisplayName);
    }
    _bstr_t get_InternalName() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_InternalName);
    }
    // The VARIANT_BOOL is returned unconverted. VARIANT_TRUE is -1, so test the result against
    // VARIANT_FALSE, not against 1 or true.
    VARIANT_BOOL get_isReadOnly() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isReadOnly);
    }
    VARIANT_BOOL get_isDisplayedReadOnly() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isDisplayedReadOnly);
    }
    VARIANT_BOOL get_isUnchecked() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isUnchecked);
    }
    VARIANT_BOOL get_isRequired() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isRequired);
    }
    VARIANT_BOOL get_isRequiredOnAddition() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isRequiredOnAddition);
    }
    VARIANT_BOOL get_isFlagA() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isFlagA);
    }
    VARIANT_BOOL get_isPercentage() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isPercentage);
    }
    VARIANT_BOOL get_isCurrencyField() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isCurrencyField);
    }
    VARIANT_BOOL get_isFlagB() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isFlagB);
    }
    VARIANT_BOOL get_isTimeDisplayed() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isTimeDisplayed);
    }
    LONG get_NumberA() { return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_NumberA); }
    LONG get_TextMaxLength() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_TextMaxLength);
    }
    LONG get_CurrencyLocaleId() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_CurrencyLocaleId);
    }
    LONG get_NumberB() { return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_NumberB); }
    VARIANT_BOOL get_isFlagC() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isFlagC);
    }
    VARIANT_BOOL get_isFlagD() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isFlagD);
    }
    // The _bstr_t parameter converts to the BSTR the raw method takes. By COM's rule the callee
    // only borrows an in-argument, and the string stays owned by the parameter for the whole call.
    HRESULT unsupportedA(_bstr_t unused) { return Check(raw_unsupportedA(unused)); }
    HRESULT unsupportedB(_bstr_t unused) { return Check(raw_unsupportedB(unused)); }
    VARIANT_BOOL get_isFlagE() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isFlagE);
    }
    _bstr_t get_Default() { return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_Default); }
    LONG get_ChoiceCount() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_ChoiceCount);
    }
    _bstr_t get_ChoiceAt(LONG index) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_ChoiceAt, index);
    }
    // Two in-texts go to the raw method; its third parameter, the out text, becomes the return
    // value.
    _bstr_t unsupportedC(_bstr_t unused1, _bstr_t unused2) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_unsupportedC, unused1, unused2);
    }
    LONG get_FieldType() { return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_FieldType); }
    _bstr_t get_FieldAttribute(_bstr_t key) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_FieldAttribute, key);
    }
    _bstr_t get_FieldControlProgId() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_FieldControlProgId);
    }
    _bstr_t get_RawFieldValue(_bstr_t display) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_RawFieldValue, display);
    }
    _bstr_t get_DisplayFieldValue(_bstr_t raw) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_DisplayFieldValue, raw);
    }
    VARIANT_BOOL get_canBePartOfMultiItemEdit() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_canBePartOfMultiItemEdit);
    }
    VARIANT_BOOL get_isContentTypeSelectionField() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isContentTypeSelectionField);
    }
    _bstr_t get_RawContentTypeValue(_bstr_t name) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_RawContentTypeValue, name);
    }
    // There is no out value here, so the wrapper returns what Check gives back for the raw
    // HRESULT; flag is passed on as is.
    HRESULT applyFieldChange(ILSPropertyMap* item, _bstr_t value, LONG flag) {
        return Check(raw_applyFieldChange(item, value, flag));
    }
    _bstr_t get_FieldValueFromMap(ILSPropertyMap* item, VARIANT_BOOL useDefault) {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_FieldValueFromMap, item,
                                 useDefault);
    }
    VARIANT_BOOL get_isFlagF() {
        return platform::CallRaw(this, &ILSKIVOFieldInfo::raw_get_isFlagF);
    }

protected:
    // The destructor is protected and non-virtual, so no code can delete the object through this
    // interface; it goes away only through IUnknown's Release.
    ~ILSKIVOFieldInfo() = default;

private:
    // Check pairs a raw HRESULT with this object, the same pairing CallRaw gets through its first
    // argument.
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

// Defines ILSKIVOFieldInfoPtr, the smart-pointer type that ILSKIVOFieldSetInfo::getFieldInfo
// returns.
LS_SMARTPTR_TYPEDEF(ILSKIVOFieldInfo);
