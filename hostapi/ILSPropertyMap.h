#pragma once
// ILSPropertyMap: the host's name/value store of the repository, a folder or an item,
// methods in slot order after IDispatch's. Reading an absent property fails; the caller
// decides whether that means its default. A name of "0x" and eight hexadecimal digits
// addresses the MAPI property with that tag.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Choices of this declaration: the one-byte boolean of get_ItemBool/put_ItemBool is `boolean`
// (non-zero is true; the system writes 1 or 0xFF); put_ItemVariant and put_ItemStrArray take
// their VARIANT by value and the caller keeps what it holds. The uncalled slots raw_unusedA to
// raw_unusedD take no arguments.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

class ILSPropertyMap;
LS_DECLARE_INTERFACE_ID(ILSPropertyMap, "{BF922536-4007-41B1-B315-AD82303C4511}");

class ILSPropertyMap : public IDispatch {
public:
    virtual HRESULT get_ItemStr(BSTR name, BSTR* value) = 0;
    // A null value stores the empty text.
    virtual HRESULT put_ItemStr(BSTR name, BSTR value) = 0;
    // The host presets *value to 0.
    virtual HRESULT get_ItemNum(BSTR name, LONG* value) = 0;
    virtual HRESULT put_ItemNum(BSTR name, LONG value) = 0;
    virtual HRESULT get_ItemDate(BSTR name, DATE* value) = 0;
    virtual HRESULT put_ItemDate(BSTR name, DATE value) = 0;
    virtual HRESULT raw_unusedA() = 0;
    // VARIANT_TRUE when the property is present, else VARIANT_FALSE.
    virtual HRESULT get_ItemExists(BSTR name, VARIANT_BOOL* exists) = 0;
    virtual HRESULT raw_unusedB() = 0;
    virtual HRESULT get_ItemBool(BSTR name, boolean* value) = 0;
    virtual HRESULT put_ItemBool(BSTR name, boolean value) = 0;
    virtual HRESULT raw_unusedC() = 0;
    virtual HRESULT put_ItemDouble(BSTR name, double value) = 0;
    virtual HRESULT raw_unusedD() = 0;
    // A currency value (VT_CY).
    virtual HRESULT put_ItemVariant(BSTR name, VARIANT value) = 0;
    // VT_ARRAY | VT_BSTR of lines "name<TAB>value"; sets each named text.
    virtual HRESULT put_ItemStrArray(VARIANT lines) = 0;
    // The custom store of a folder, apart from its properties.
    virtual HRESULT get_CustomItemStr(BSTR name, BSTR* value) = 0;
    virtual HRESULT put_CustomItemStr(BSTR name, BSTR value) = 0;

    _bstr_t GetItemStr(_bstr_t name) {
        return platform::CallRaw(this, &ILSPropertyMap::get_ItemStr, name);
    }
    HRESULT PutItemStr(_bstr_t name, _bstr_t value) { return Check(put_ItemStr(name, value)); }
    LONG GetItemNum(_bstr_t name) {
        return platform::CallRaw(this, &ILSPropertyMap::get_ItemNum, name);
    }
    HRESULT PutItemNum(_bstr_t name, LONG value) { return Check(put_ItemNum(name, value)); }
    DATE GetItemDate(_bstr_t name) {
        return platform::CallRaw(this, &ILSPropertyMap::get_ItemDate, name);
    }
    HRESULT PutItemDate(_bstr_t name, DATE value) { return Check(put_ItemDate(name, value)); }
    HRESULT unusedA() { return Check(raw_unusedA()); }
    VARIANT_BOOL GetItemExists(_bstr_t name) {
        return platform::CallRaw(this, &ILSPropertyMap::get_ItemExists, name);
    }
    HRESULT unusedB() { return Check(raw_unusedB()); }
    boolean GetItemBool(_bstr_t name) {
        return platform::CallRaw(this, &ILSPropertyMap::get_ItemBool, name);
    }
    HRESULT PutItemBool(_bstr_t name, boolean value) { return Check(put_ItemBool(name, value)); }
    HRESULT unusedC() { return Check(raw_unusedC()); }
    HRESULT PutItemDouble(_bstr_t name, double value) { return Check(put_ItemDouble(name, value)); }
    HRESULT unusedD() { return Check(raw_unusedD()); }
    HRESULT PutItemVariant(_bstr_t name, const _variant_t& value) {
        return Check(put_ItemVariant(name, value));
    }
    HRESULT PutItemStrArray(const _variant_t& lines) { return Check(put_ItemStrArray(lines)); }
    _bstr_t GetCustomItemStr(_bstr_t name) {
        return platform::CallRaw(this, &ILSPropertyMap::get_CustomItemStr, name);
    }
    HRESULT PutCustomItemStr(_bstr_t name, _bstr_t value) {
        return Check(put_CustomItemStr(name, value));
    }

protected:
    ~ILSPropertyMap() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSPropertyMap);
