#pragma once
// The host side's property map: ILSPropertyMap answered from typed values kept under their
// names (texts, numbers, dates, one-byte booleans, doubles, VARIANTs) and from a custom store of
// texts. The test host and the stand-in host program derive from it and add IUnknown and what
// they keep beside the values (a call log and failures to order; a state file).
//
// Names of the form "0x" and eight hexadecimal digits (MAPI tags) match without regard to the
// case of the digits; all other names match exactly, so that a misspelt name is not found. A
// read of an absent name fails with AbsentResult() (MAPI_E_NOT_FOUND); a read of a value of
// another type fails with DISP_E_TYPEMISMATCH. Reads zero their out value first. An empty text
// is read back as a null BSTR.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"

namespace hostapi {

// The calls a map answers (with the optional item-map interfaces a derived map may add).
enum class MapOp {
    GetItemStr,
    PutItemStr,
    GetItemNum,
    PutItemNum,
    GetItemDate,
    PutItemDate,
    GetItemExists,
    GetItemBool,
    PutItemBool,
    PutItemDouble,
    PutItemVariant,
    PutItemStrArray,
    GetCustomItemStr,
    PutCustomItemStr,
    GetNamedPropertyTag,
    ExpandAddresses,
};

class PropertyMapStore : public platform::DispatchStubs<ILSPropertyMap> {
public:
    enum class Kind { Text, Number, Date, Flag, Double, Variant };
    struct Value {
        static Value Of(Kind kind);
        static Value Text(std::u16string_view text);
        static Value Number(LONG number);
        static Value Real(Kind kind, double real);
        static Value Flag(boolean flag);

        Kind kind = Kind::Text;
        std::u16string text;
        LONG number = 0;
        double real = 0;  // a date or a double
        boolean flag = 0;
        _variant_t variant;
    };
    using Values = std::map<std::u16string, Value>;
    using Custom = std::map<std::u16string, std::u16string>;
    // One line of put_ItemStrArray, cut at its first tab.
    using Line = std::pair<std::u16string, std::u16string>;

    // The key that `name` is stored under: a tag name with lower-case digits, any other name as
    // it is.
    static std::u16string Key(std::u16string_view name);

    // Stored values, set without passing Enter.
    void Put(std::u16string_view name, Value value);
    void SetStr(const char16_t* name, std::u16string_view value);
    void SetNum(const char16_t* name, LONG value);
    void SetDate(const char16_t* name, DATE value);
    void SetBool(const char16_t* name, boolean value);
    void SetCustomStr(std::u16string_view name, std::u16string_view value);
    void Remove(const char16_t* name);

    // What is stored; nullopt when the name is absent or holds another type.
    bool Has(const char16_t* name) const;
    std::optional<std::u16string> Str(const char16_t* name) const;
    std::optional<LONG> Num(const char16_t* name) const;
    std::optional<DATE> Date(const char16_t* name) const;
    std::optional<boolean> Bool(const char16_t* name) const;
    std::optional<double> Double(const char16_t* name) const;
    std::optional<_variant_t> Variant(const char16_t* name) const;
    std::optional<std::u16string> CustomStr(const char16_t* name) const;

    // Everything stored, by key.
    const Values& AllValues() const { return values_; }
    const Custom& AllCustom() const { return custom_; }

    HRESULT get_ItemStr(BSTR name, BSTR* value) override;
    HRESULT put_ItemStr(BSTR name, BSTR value) override;
    HRESULT get_ItemNum(BSTR name, LONG* value) override;
    HRESULT put_ItemNum(BSTR name, LONG value) override;
    HRESULT get_ItemDate(BSTR name, DATE* value) override;
    HRESULT put_ItemDate(BSTR name, DATE value) override;
    HRESULT raw_unusedA() override { return E_NOTIMPL; }
    HRESULT get_ItemExists(BSTR name, VARIANT_BOOL* exists) override;
    HRESULT raw_unusedB() override { return E_NOTIMPL; }
    HRESULT get_ItemBool(BSTR name, boolean* value) override;
    HRESULT put_ItemBool(BSTR name, boolean value) override;
    HRESULT raw_unusedC() override { return E_NOTIMPL; }
    HRESULT put_ItemDouble(BSTR name, double value) override;
    HRESULT raw_unusedD() override { return E_NOTIMPL; }
    HRESULT put_ItemVariant(BSTR name, VARIANT value) override;
    HRESULT put_ItemStrArray(VARIANT lines) override;
    HRESULT get_CustomItemStr(BSTR name, BSTR* value) override;
    HRESULT put_CustomItemStr(BSTR name, BSTR value) override;

protected:
    PropertyMapStore() = default;
    ~PropertyMapStore() = default;

    // Every call passes here first with its key and, for a write, "=" and a text of the value;
    // a failure is answered instead of the call.
    virtual HRESULT Enter(MapOp, const std::u16string&, const std::string&) { return S_OK; }
    // What a read of an absent name answers.
    virtual HRESULT AbsentResult() const { return MAPI_E_NOT_FOUND; }
    // The lines of a put_ItemStrArray call, once stored.
    virtual void StoredLines(const std::vector<Line>&) {}

    // A new BSTR of `text` into *out; a null BSTR for the empty text.
    static HRESULT NewBstr(std::u16string_view text, BSTR* out);

private:
    // Enters `op` and finds the stored value of `name`, which must be of `kind`.
    HRESULT Find(MapOp op, BSTR name, Kind kind, const Value** found);
    // Find, then the field of the value into *value (zeroed first).
    template <class T>
    HRESULT Read(MapOp op, BSTR name, Kind kind, T Value::*field, T* value);
    HRESULT Store(MapOp op, BSTR name, Value value, const std::string& shown);
    // The field of the stored value of `name`; nullopt when absent or not of `kind`.
    template <class T>
    std::optional<T> Stored(const char16_t* name, Kind kind, T Value::*field) const;

    Values values_;
    Custom custom_;
};

}  // namespace hostapi
