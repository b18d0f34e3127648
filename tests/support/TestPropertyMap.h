#pragma once
// The test host's property map: typed values under names, a custom store, an ordered call log
// and failures to order, answering ILSPropertyMap and, when configured, the optional item-map
// interfaces ILSNamedPropertyResolver and ILSAddressExpander.
//
// Names of the form "0x" and eight hexadecimal digits (MAPI tags) match without regard to the
// case of the digits; all other names match exactly, so that a misspelt name is not found. A
// read of an absent name fails with the absent result (MAPI_E_NOT_FOUND unless set); a read of
// a value of another type fails with DISP_E_TYPEMISMATCH. Reads zero their out value first.
// An empty text is read back as a null BSTR.
//
// Calls() lists every call in order: "get_ItemStr <name>", "put_ItemStr <name>=<value>" (a
// null BSTR shown as "(null)"), "put_ItemNum <name>=5", "put_ItemBool <name>=255",
// "put_ItemStrArray", "ExpandAddresses <tag> <distinct>", "GetNamedPropertyTag <id>" (tags and
// ids as "0x" and eight lower-case digits).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/ILSAddressExpander.h"
#include "host/ILSNamedPropertyResolver.h"
#include "host/ILSPropertyMap.h"
#include "platform/com/Variant.h"
#include "tests/support/TestComObject.h"

namespace testsupport {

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

class TestPropertyMap final : public WithoutDispatch<ILSPropertyMap>,
                              public ILSNamedPropertyResolver,
                              public ILSAddressExpander,
                              public RefCounted<TestPropertyMap> {
public:
    using Line = std::pair<std::u16string, std::u16string>;

    // A new empty map holding one reference for the caller.
    static TestPropertyMap* Create() { return new TestPropertyMap; }

    // Stored values, set without a log entry.
    void SetStr(const char16_t* name, std::u16string_view value);
    void SetNum(const char16_t* name, LONG value);
    void SetDate(const char16_t* name, DATE value);
    void SetBool(const char16_t* name, boolean value);
    void SetCustomStr(const char16_t* name, std::u16string_view value);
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

    // The lines of every put_ItemStrArray call in order, cut at their first tab.
    const std::vector<Line>& StrArrayLines() const { return strArrayLines_; }
    int StrArrayCalls() const { return strArrayCalls_; }
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    // What a read of an absent name answers.
    void SetAbsentResult(HRESULT hr) { absentResult_ = hr; }
    // `op` on `name` answers `hr` from now on (a tag or id written as "0x" and eight digits).
    void Fail(MapOp op, const char16_t* name, HRESULT hr);
    // `op` on any name answers `hr` from now on.
    void FailAll(MapOp op, HRESULT hr);

    // A query for `iid` answers `hr` from now on.
    void FailQuery(REFIID iid, HRESULT hr) { queryFailures_.emplace_back(iid, hr); }
    // Answers ILSNamedPropertyResolver from now on, resolving `namedPropertyId` to `tag`.
    void SetNamedPropertyTag(ULONG namedPropertyId, ULONG tag);
    // Answers ILSAddressExpander from now on, expanding `tag` to `addresses`.
    void SetExpandedAddresses(ULONG tag, std::u16string_view addresses);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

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

    HRESULT raw_GetNamedPropertyTag(ULONG namedPropertyId, ULONG* tag) override;
    HRESULT raw_ExpandAddresses(ULONG tag, VARIANT_BOOL distinct, BSTR* addresses) override;

private:
    enum class Kind { Text, Number, Date, Flag, Double, Variant };
    struct Value {
        static Value Of(Kind kind) {
            Value value;
            value.kind = kind;
            return value;
        }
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

    friend class RefCounted<TestPropertyMap>;
    TestPropertyMap() = default;
    ~TestPropertyMap() = default;

    // Logs the call and answers an ordered failure, or S_OK.
    HRESULT Enter(MapOp op, const std::u16string& key, const std::string& shown = {});
    // Enters `op` and finds the stored value of `name`, which must be of `kind`.
    HRESULT Find(MapOp op, BSTR name, Kind kind, const Value** found);
    // Find, then the field of the value into *value (zeroed first).
    template <class T>
    HRESULT Read(MapOp op, BSTR name, Kind kind, T Value::*field, T* value);
    HRESULT Store(MapOp op, BSTR name, Value value, const std::string& shown);
    const Value* Stored(const char16_t* name, Kind kind) const;
    void Put(const char16_t* name, Value value);

    std::map<std::u16string, Value> values_;
    std::map<std::u16string, std::u16string> custom_;
    std::vector<Line> strArrayLines_;
    int strArrayCalls_ = 0;
    std::vector<std::string> calls_;
    HRESULT absentResult_ = MAPI_E_NOT_FOUND;
    std::map<std::pair<MapOp, std::u16string>, HRESULT> failures_;
    std::map<MapOp, HRESULT> allFailures_;
    std::vector<std::pair<IID, HRESULT>> queryFailures_;
    bool resolves_ = false;
    std::map<ULONG, ULONG> namedTags_;
    bool expands_ = false;
    std::map<ULONG, std::u16string> expanded_;
};

}  // namespace testsupport
