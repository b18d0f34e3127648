#include "tests/support/TestPropertyMap.h"

#include <algorithm>
#include <cstdio>

#include "platform/com/SafeArray.h"
#include "platform/text/CodePage.h"

namespace testsupport {

namespace {

const char* OpName(MapOp op) {
    switch (op) {
        case MapOp::GetItemStr:
            return "get_ItemStr";
        case MapOp::PutItemStr:
            return "put_ItemStr";
        case MapOp::GetItemNum:
            return "get_ItemNum";
        case MapOp::PutItemNum:
            return "put_ItemNum";
        case MapOp::GetItemDate:
            return "get_ItemDate";
        case MapOp::PutItemDate:
            return "put_ItemDate";
        case MapOp::GetItemExists:
            return "get_ItemExists";
        case MapOp::GetItemBool:
            return "get_ItemBool";
        case MapOp::PutItemBool:
            return "put_ItemBool";
        case MapOp::PutItemDouble:
            return "put_ItemDouble";
        case MapOp::PutItemVariant:
            return "put_ItemVariant";
        case MapOp::PutItemStrArray:
            return "put_ItemStrArray";
        case MapOp::GetCustomItemStr:
            return "get_CustomItemStr";
        case MapOp::PutCustomItemStr:
            return "put_CustomItemStr";
        case MapOp::GetNamedPropertyTag:
            return "GetNamedPropertyTag";
        case MapOp::ExpandAddresses:
            return "ExpandAddresses";
    }
    return "?";
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The name as stored: a tag name with lower-case digits, any other name as it is.
std::u16string Key(std::u16string_view name) {
    std::u16string key(name);
    const bool isTag = key.size() == 10 && key.starts_with(u"0x") &&
                       std::all_of(key.begin() + 2, key.end(), IsHexDigit);
    if (isTag) {
        for (char16_t& c : key) {
            if (c >= u'A' && c <= u'F') {
                c = static_cast<char16_t>(c - u'A' + u'a');
            }
        }
    }
    return key;
}

// A text for the call log; "(null)" for a null BSTR.
// prefix + text, built by appending (GCC 12 warns wrongly on operator+ here).
std::string Prefixed(const char* prefix, const std::string& text) {
    std::string joined(prefix);
    joined += text;
    return joined;
}

std::string Shown(BSTR text) {
    return text == nullptr ? "(null)"
                           : platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

std::u16string_view View(BSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text));
}

std::u16string Key(BSTR name) {
    return Key(View(name));
}

std::u16string TagKey(ULONG tag) {
    char buffer[11];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(tag));
    return platform::Utf8ToUtf16(buffer);
}

std::string Shown(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

HRESULT NewBstr(std::u16string_view text, BSTR* out) {
    if (text.empty()) {
        return S_OK;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The lines of a VT_ARRAY | VT_BSTR vector, each cut at its first tab; false when the value
// is not such a vector or a line has no tab.
bool ReadLines(const VARIANT& lines, std::vector<TestPropertyMap::Line>& out) {
    if (lines.vt != (VT_ARRAY | VT_BSTR) || lines.parray == nullptr) {
        return false;
    }
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(lines.parray, 1, &lower);
    SafeArrayGetUBound(lines.parray, 1, &upper);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(lines.parray, &data))) {
        return false;
    }
    const BSTR* texts = static_cast<const BSTR*>(data);
    bool valid = true;
    for (LONG i = 0; i <= upper - lower && valid; ++i) {
        const std::u16string_view line = View(texts[i]);
        const std::size_t tab = line.find(u'\t');
        valid = tab != std::u16string_view::npos;
        if (valid) {
            out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
    }
    SafeArrayUnaccessData(lines.parray);
    return valid;
}

}  // namespace

TestPropertyMap::Value TestPropertyMap::Value::Text(std::u16string_view text) {
    Value value = Of(Kind::Text);
    value.text = text;
    return value;
}

TestPropertyMap::Value TestPropertyMap::Value::Number(LONG number) {
    Value value = Of(Kind::Number);
    value.number = number;
    return value;
}

TestPropertyMap::Value TestPropertyMap::Value::Real(Kind kind, double real) {
    Value value = Of(kind);
    value.real = real;
    return value;
}

TestPropertyMap::Value TestPropertyMap::Value::Flag(boolean flag) {
    Value value = Of(Kind::Flag);
    value.flag = flag;
    return value;
}

void TestPropertyMap::Put(const char16_t* name, Value value) {
    values_[Key(std::u16string_view(name))] = std::move(value);
}

void TestPropertyMap::SetStr(const char16_t* name, std::u16string_view value) {
    Put(name, Value::Text(std::u16string(value)));
}

void TestPropertyMap::SetNum(const char16_t* name, LONG value) {
    Put(name, Value::Number(value));
}

void TestPropertyMap::SetDate(const char16_t* name, DATE value) {
    Put(name, Value::Real(Kind::Date, value));
}

void TestPropertyMap::SetBool(const char16_t* name, boolean value) {
    Put(name, Value::Flag(value));
}

void TestPropertyMap::SetCustomStr(const char16_t* name, std::u16string_view value) {
    custom_[Key(std::u16string_view(name))] = value;
}

void TestPropertyMap::Remove(const char16_t* name) {
    values_.erase(Key(std::u16string_view(name)));
}

const TestPropertyMap::Value* TestPropertyMap::Stored(const char16_t* name, Kind kind) const {
    const auto found = values_.find(Key(std::u16string_view(name)));
    return found == values_.end() || found->second.kind != kind ? nullptr : &found->second;
}

bool TestPropertyMap::Has(const char16_t* name) const {
    return values_.contains(Key(std::u16string_view(name)));
}

std::optional<std::u16string> TestPropertyMap::Str(const char16_t* name) const {
    const Value* value = Stored(name, Kind::Text);
    return value == nullptr ? std::nullopt : std::optional(value->text);
}

std::optional<LONG> TestPropertyMap::Num(const char16_t* name) const {
    const Value* value = Stored(name, Kind::Number);
    return value == nullptr ? std::nullopt : std::optional(value->number);
}

std::optional<DATE> TestPropertyMap::Date(const char16_t* name) const {
    const Value* value = Stored(name, Kind::Date);
    return value == nullptr ? std::nullopt : std::optional(value->real);
}

std::optional<boolean> TestPropertyMap::Bool(const char16_t* name) const {
    const Value* value = Stored(name, Kind::Flag);
    return value == nullptr ? std::nullopt : std::optional(value->flag);
}

std::optional<double> TestPropertyMap::Double(const char16_t* name) const {
    const Value* value = Stored(name, Kind::Double);
    return value == nullptr ? std::nullopt : std::optional(value->real);
}

std::optional<_variant_t> TestPropertyMap::Variant(const char16_t* name) const {
    const Value* value = Stored(name, Kind::Variant);
    return value == nullptr ? std::nullopt : std::optional(value->variant);
}

std::optional<std::u16string> TestPropertyMap::CustomStr(const char16_t* name) const {
    const auto found = custom_.find(Key(std::u16string_view(name)));
    return found == custom_.end() ? std::nullopt : std::optional(found->second);
}

void TestPropertyMap::Fail(MapOp op, const char16_t* name, HRESULT hr) {
    failures_[{op, Key(std::u16string_view(name))}] = hr;
}

void TestPropertyMap::FailAll(MapOp op, HRESULT hr) {
    allFailures_[op] = hr;
}

void TestPropertyMap::SetNamedPropertyTag(ULONG namedPropertyId, ULONG tag) {
    resolves_ = true;
    namedTags_[namedPropertyId] = tag;
}

void TestPropertyMap::SetExpandedAddresses(ULONG tag, std::u16string_view addresses) {
    expands_ = true;
    expanded_[tag] = addresses;
}

HRESULT TestPropertyMap::QueryInterface(REFIID iid, void** object) {
    for (const auto& [failing, hr] : queryFailures_) {
        if (failing == iid && object != nullptr) {
            *object = nullptr;
            return hr;
        }
    }
    ILSPropertyMap* map = this;
    return AnswerQuery(iid, object,
                       {{IID_IUnknown, map},
                        {IID_IDispatch, map},
                        {uuidof<ILSPropertyMap>(), map},
                        {uuidof<ILSNamedPropertyResolver>(),
                         resolves_ ? static_cast<ILSNamedPropertyResolver*>(this) : nullptr},
                        {uuidof<ILSAddressExpander>(),
                         expands_ ? static_cast<ILSAddressExpander*>(this) : nullptr}});
}

HRESULT TestPropertyMap::Enter(MapOp op, const std::u16string& key, const std::string& shown) {
    std::string entry = OpName(op);
    if (!key.empty() || !shown.empty()) {
        entry += ' ';
        entry += platform::Utf16ToUtf8(key);
        entry += shown;
    }
    calls_.push_back(std::move(entry));
    if (const auto all = allFailures_.find(op); all != allFailures_.end()) {
        return all->second;
    }
    const auto named = failures_.find({op, key});
    return named == failures_.end() ? S_OK : named->second;
}

HRESULT TestPropertyMap::Find(MapOp op, BSTR name, Kind kind, const Value** found) {
    const std::u16string key = Key(name);
    if (const HRESULT hr = Enter(op, key); FAILED(hr)) {
        return hr;
    }
    const auto stored = values_.find(key);
    if (stored == values_.end()) {
        return absentResult_;
    }
    if (stored->second.kind != kind) {
        return DISP_E_TYPEMISMATCH;
    }
    *found = &stored->second;
    return S_OK;
}

template <class T>
HRESULT TestPropertyMap::Read(MapOp op, BSTR name, Kind kind, T Value::*field, T* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = T{};
    const Value* found = nullptr;
    const HRESULT hr = Find(op, name, kind, &found);
    if (SUCCEEDED(hr)) {
        *value = found->*field;
    }
    return hr;
}

HRESULT TestPropertyMap::Store(MapOp op, BSTR name, Value value, const std::string& shown) {
    const std::u16string key = Key(name);
    if (const HRESULT hr = Enter(op, key, Prefixed("=", shown)); FAILED(hr)) {
        return hr;
    }
    values_[key] = std::move(value);
    return S_OK;
}

HRESULT TestPropertyMap::get_ItemStr(BSTR name, BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    const Value* found = nullptr;
    const HRESULT hr = Find(MapOp::GetItemStr, name, Kind::Text, &found);
    return FAILED(hr) ? hr : NewBstr(found->text, value);
}

HRESULT TestPropertyMap::put_ItemStr(BSTR name, BSTR value) {
    const std::u16string text(View(value));
    return Store(MapOp::PutItemStr, name, Value::Text(text), Shown(value));
}

HRESULT TestPropertyMap::get_ItemNum(BSTR name, LONG* value) {
    return Read(MapOp::GetItemNum, name, Kind::Number, &Value::number, value);
}

HRESULT TestPropertyMap::put_ItemNum(BSTR name, LONG value) {
    return Store(MapOp::PutItemNum, name, Value::Number(value), std::to_string(value));
}

HRESULT TestPropertyMap::get_ItemDate(BSTR name, DATE* value) {
    return Read(MapOp::GetItemDate, name, Kind::Date, &Value::real, value);
}

HRESULT TestPropertyMap::put_ItemDate(BSTR name, DATE value) {
    return Store(MapOp::PutItemDate, name, Value::Real(Kind::Date, value), Shown(value));
}

HRESULT TestPropertyMap::get_ItemExists(BSTR name, VARIANT_BOOL* exists) {
    if (exists == nullptr) {
        return E_POINTER;
    }
    *exists = VARIANT_FALSE;
    const std::u16string key = Key(name);
    if (const HRESULT hr = Enter(MapOp::GetItemExists, key); FAILED(hr)) {
        return hr;
    }
    *exists = values_.contains(key) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TestPropertyMap::get_ItemBool(BSTR name, boolean* value) {
    return Read(MapOp::GetItemBool, name, Kind::Flag, &Value::flag, value);
}

HRESULT TestPropertyMap::put_ItemBool(BSTR name, boolean value) {
    return Store(MapOp::PutItemBool, name, Value::Flag(value), std::to_string(value));
}

HRESULT TestPropertyMap::put_ItemDouble(BSTR name, double value) {
    return Store(MapOp::PutItemDouble, name, Value::Real(Kind::Double, value), Shown(value));
}

HRESULT TestPropertyMap::put_ItemVariant(BSTR name, VARIANT value) {
    Value stored = Value::Of(Kind::Variant);
    if (const HRESULT hr = VariantCopy(&stored.variant, &value); FAILED(hr)) {
        return hr;
    }
    return Store(MapOp::PutItemVariant, name, std::move(stored),
                 Prefixed("vt ", std::to_string(value.vt)));
}

HRESULT TestPropertyMap::put_ItemStrArray(VARIANT lines) {
    if (const HRESULT hr = Enter(MapOp::PutItemStrArray, {}); FAILED(hr)) {
        return hr;
    }
    std::vector<Line> read;
    if (!ReadLines(lines, read)) {
        return E_INVALIDARG;
    }
    ++strArrayCalls_;
    for (const Line& line : read) {
        values_[Key(line.first)] = Value::Text(line.second);
        strArrayLines_.push_back(line);
    }
    return S_OK;
}

HRESULT TestPropertyMap::get_CustomItemStr(BSTR name, BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    const std::u16string key = Key(name);
    if (const HRESULT hr = Enter(MapOp::GetCustomItemStr, key); FAILED(hr)) {
        return hr;
    }
    const auto found = custom_.find(key);
    return found == custom_.end() ? absentResult_ : NewBstr(found->second, value);
}

HRESULT TestPropertyMap::put_CustomItemStr(BSTR name, BSTR value) {
    const std::u16string key = Key(name);
    const std::u16string text(View(value));
    if (const HRESULT hr = Enter(MapOp::PutCustomItemStr, key, Prefixed("=", Shown(value)));
        FAILED(hr)) {
        return hr;
    }
    custom_[key] = text;
    return S_OK;
}

HRESULT TestPropertyMap::raw_GetNamedPropertyTag(ULONG namedPropertyId, ULONG* tag) {
    if (tag == nullptr) {
        return E_POINTER;
    }
    *tag = 0;
    if (const HRESULT hr = Enter(MapOp::GetNamedPropertyTag, TagKey(namedPropertyId)); FAILED(hr)) {
        return hr;
    }
    const auto found = namedTags_.find(namedPropertyId);
    if (found == namedTags_.end()) {
        return absentResult_;
    }
    *tag = found->second;
    return S_OK;
}

HRESULT TestPropertyMap::raw_ExpandAddresses(ULONG tag, VARIANT_BOOL distinct, BSTR* addresses) {
    if (addresses == nullptr) {
        return E_POINTER;
    }
    *addresses = nullptr;
    if (const HRESULT hr =
            Enter(MapOp::ExpandAddresses, TagKey(tag), Prefixed(" ", std::to_string(distinct)));
        FAILED(hr)) {
        return hr;
    }
    const auto found = expanded_.find(tag);
    return found == expanded_.end() ? absentResult_ : NewBstr(found->second, addresses);
}

}  // namespace testsupport
