/*
 * Answers ILSPropertyMap calls from two maps keyed by Key(): values_ holds typed values, and
 * custom_ holds the custom texts. Each COM call first passes Enter with its operation, its key
 * and, for a write, a shown text, and only then reads or writes. A derived map's Enter can
 * therefore log a call or refuse it, and a refused call leaves both maps unchanged. Reads go
 * through Find, which checks presence and kind, and Read, which copies one field; writes go
 * through Store. The Set and lookup helpers use the same maps without passing Enter.
 */
#include "hostapi/PropertyMapStore.h"

#include <algorithm>
#include <cstdio>

#include "platform/com/SafeArray.h"
#include "platform/text/CodePage.h"

namespace hostapi {

namespace {

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A null BSTR gives an empty view, so null and empty names or values are handled alike.
std::u16string_view View(BSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text));
}

// "=" and the value, for Enter; "(null)" for a null BSTR.
std::string Shown(BSTR text) {
    return text == nullptr ? "=(null)" : "=" + platform::Utf16ToUtf8(View(text));
}

// %.17g prints enough significant digits for the double to read back exactly; 40 bytes hold the
// longest such text with its "=".
std::string Shown(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "=%.17g", value);
    return buffer;
}

std::string Shown(LONG value) {
    return "=" + std::to_string(value);
}

// The lines of a VT_ARRAY | VT_BSTR vector, each cut at its first tab; false when the value
// is not such a vector or a line has no tab.
bool ReadLines(const VARIANT& lines, std::vector<PropertyMapStore::Line>& out) {
    // Anything but a BSTR safearray, or a VARIANT with no array pointer, is refused before the
    // array is touched.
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
    // The loop counts from zero over upper - lower + 1 elements, whatever the lower bound: bounds
    // 1 to 3 read texts[0] to texts[2]. It stops at the first line without a tab, and the lines
    // before it remain in out. A null element reads as empty, so it has no tab and ends the loop
    // as invalid.
    for (LONG i = 0; i <= upper - lower && valid; ++i) {
        const std::u16string_view line = View(texts[i]);
        const std::size_t tab = line.find(u'\t');
        valid = tab != std::u16string_view::npos;
        if (valid) {
            // Only the first tab splits: "a\tb\tc" gives the name "a" and the value "b\tc".
            out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
    }
    // Reached on both outcomes of the loop, since the data was accessed above.
    SafeArrayUnaccessData(lines.parray);
    return valid;
}

}  // namespace

PropertyMapStore::Value PropertyMapStore::Value::Of(Kind kind) {
    Value value;
    value.kind = kind;
    return value;
}

PropertyMapStore::Value PropertyMapStore::Value::Text(std::u16string_view text) {
    Value value = Of(Kind::Text);
    value.text = text;
    return value;
}

PropertyMapStore::Value PropertyMapStore::Value::Number(LONG number) {
    Value value = Of(Kind::Number);
    value.number = number;
    return value;
}

PropertyMapStore::Value PropertyMapStore::Value::Real(Kind kind, double real) {
    Value value = Of(kind);
    value.real = real;
    return value;
}

PropertyMapStore::Value PropertyMapStore::Value::Flag(boolean flag) {
    Value value = Of(Kind::Flag);
    value.flag = flag;
    return value;
}

std::u16string PropertyMapStore::Key(std::u16string_view name) {
    std::u16string key(name);
    // A tag is exactly "0x" and eight hex digits: "0x001A001F" becomes "0x001a001f". "0X001A001F"
    // or a name with nine digits is kept as it is.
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

HRESULT PropertyMapStore::NewBstr(std::u16string_view text, BSTR* out) {
    // The empty text leaves *out untouched, so callers set it to null first; this is how an empty
    // text reads back as a null BSTR.
    if (text.empty()) {
        return S_OK;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

void PropertyMapStore::Put(std::u16string_view name, Value value) {
    // Replaces a value of any kind under the same key.
    values_[Key(name)] = std::move(value);
}

void PropertyMapStore::SetStr(const char16_t* name, std::u16string_view value) {
    Put(name, Value::Text(value));
}

void PropertyMapStore::SetNum(const char16_t* name, LONG value) {
    Put(name, Value::Number(value));
}

void PropertyMapStore::SetDate(const char16_t* name, DATE value) {
    Put(name, Value::Real(Kind::Date, value));
}

void PropertyMapStore::SetBool(const char16_t* name, boolean value) {
    Put(name, Value::Flag(value));
}

void PropertyMapStore::SetCustomStr(std::u16string_view name, std::u16string_view value) {
    custom_[Key(name)] = value;
}

void PropertyMapStore::Remove(const char16_t* name) {
    values_.erase(Key(name));
}

template <class T>
std::optional<T> PropertyMapStore::Stored(const char16_t* name, Kind kind, T Value::*field) const {
    const auto found = values_.find(Key(name));
    // A value of another kind is treated like an absent one.
    return found == values_.end() || found->second.kind != kind
               ? std::nullopt
               : std::optional(found->second.*field);
}

bool PropertyMapStore::Has(const char16_t* name) const {
    return values_.contains(Key(name));
}

std::optional<std::u16string> PropertyMapStore::Str(const char16_t* name) const {
    return Stored(name, Kind::Text, &Value::text);
}

std::optional<LONG> PropertyMapStore::Num(const char16_t* name) const {
    return Stored(name, Kind::Number, &Value::number);
}

std::optional<DATE> PropertyMapStore::Date(const char16_t* name) const {
    return Stored(name, Kind::Date, &Value::real);
}

std::optional<boolean> PropertyMapStore::Bool(const char16_t* name) const {
    return Stored(name, Kind::Flag, &Value::flag);
}

std::optional<double> PropertyMapStore::Double(const char16_t* name) const {
    return Stored(name, Kind::Double, &Value::real);
}

std::optional<_variant_t> PropertyMapStore::Variant(const char16_t* name) const {
    return Stored(name, Kind::Variant, &Value::variant);
}

std::optional<std::u16string> PropertyMapStore::CustomStr(const char16_t* name) const {
    const auto found = custom_.find(Key(name));
    return found == custom_.end() ? std::nullopt : std::optional(found->second);
}

HRESULT PropertyMapStore::Find(MapOp op, BSTR name, Kind kind, const Value** found) {
    const std::u16string key = Key(View(name));
    // Enter sees the read before the lookup, so it also sees reads of absent names; its failure is
    // answered unchanged.
    if (const HRESULT hr = Enter(op, key, {}); FAILED(hr)) {
        return hr;
    }
    const auto stored = values_.find(key);
    if (stored == values_.end()) {
        return AbsentResult();
    }
    // A name written by put_ItemNum and read by get_ItemStr gives DISP_E_TYPEMISMATCH; no
    // conversion is tried.
    if (stored->second.kind != kind) {
        return DISP_E_TYPEMISMATCH;
    }
    *found = &stored->second;
    return S_OK;
}

template <class T>
HRESULT PropertyMapStore::Read(MapOp op, BSTR name, Kind kind, T Value::*field, T* value) {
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

HRESULT PropertyMapStore::Store(MapOp op, BSTR name, Value value, const std::string& shown) {
    const std::u16string key = Key(View(name));
    if (const HRESULT hr = Enter(op, key, shown); FAILED(hr)) {
        return hr;
    }
    // Written only after Enter succeeds; a write of another kind replaces both the old value and
    // its kind.
    values_[key] = std::move(value);
    return S_OK;
}

HRESULT PropertyMapStore::get_ItemStr(BSTR name, BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    const Value* found = nullptr;
    const HRESULT hr = Find(MapOp::GetItemStr, name, Kind::Text, &found);
    // A stored empty text answers S_OK with *value still null.
    return FAILED(hr) ? hr : NewBstr(found->text, value);
}

HRESULT PropertyMapStore::put_ItemStr(BSTR name, BSTR value) {
    return Store(MapOp::PutItemStr, name, Value::Text(View(value)), Shown(value));
}

HRESULT PropertyMapStore::get_ItemNum(BSTR name, LONG* value) {
    return Read(MapOp::GetItemNum, name, Kind::Number, &Value::number, value);
}

HRESULT PropertyMapStore::put_ItemNum(BSTR name, LONG value) {
    return Store(MapOp::PutItemNum, name, Value::Number(value), Shown(value));
}

HRESULT PropertyMapStore::get_ItemDate(BSTR name, DATE* value) {
    return Read(MapOp::GetItemDate, name, Kind::Date, &Value::real, value);
}

HRESULT PropertyMapStore::put_ItemDate(BSTR name, DATE value) {
    return Store(MapOp::PutItemDate, name, Value::Real(Kind::Date, value), Shown(value));
}

HRESULT PropertyMapStore::get_ItemExists(BSTR name, VARIANT_BOOL* exists) {
    if (exists == nullptr) {
        return E_POINTER;
    }
    *exists = VARIANT_FALSE;
    const std::u16string key = Key(View(name));
    if (const HRESULT hr = Enter(MapOp::GetItemExists, key, {}); FAILED(hr)) {
        return hr;
    }
    *exists = values_.contains(key) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PropertyMapStore::get_ItemBool(BSTR name, boolean* value) {
    return Read(MapOp::GetItemBool, name, Kind::Flag, &Value::flag, value);
}

HRESULT PropertyMapStore::put_ItemBool(BSTR name, boolean value) {
    // The one-byte boolean is shown as a number, e.g. "=1".
    return Store(MapOp::PutItemBool, name, Value::Flag(value), Shown(LONG{value}));
}

HRESULT PropertyMapStore::put_ItemDouble(BSTR name, double value) {
    return Store(MapOp::PutItemDouble, name, Value::Real(Kind::Double, value), Shown(value));
}

HRESULT PropertyMapStore::put_ItemVariant(BSTR name, VARIANT value) {
    Value stored = Value::Of(Kind::Variant);
    // VariantCopy gives the map its own copy, so the caller keeps its value. The copy is made
    // before Enter, and a refused call drops it along with stored.
    if (const HRESULT hr = VariantCopy(&stored.variant, &value); FAILED(hr)) {
        return hr;
    }
    // The shown text is only the type number, e.g. "=vt 8" for a BSTR.
    return Store(MapOp::PutItemVariant, name, std::move(stored), "=vt " + std::to_string(value.vt));
}

HRESULT PropertyMapStore::put_ItemStrArray(VARIANT lines) {
    // Enter gets an empty key and shown text, since this call carries many names.
    if (const HRESULT hr = Enter(MapOp::PutItemStrArray, {}, {}); FAILED(hr)) {
        return hr;
    }
    std::vector<Line> read;
    // A malformed array stores none of its lines, because ReadLines fills a local vector first.
    if (!ReadLines(lines, read)) {
        return E_INVALIDARG;
    }
    for (const Line& line : read) {
        // Lines go in order, so a later line with the same key overwrites an earlier one.
        values_[Key(line.first)] = Value::Text(line.second);
    }
    // Runs only once every line is in values_.
    StoredLines(read);
    return S_OK;
}

HRESULT PropertyMapStore::get_CustomItemStr(BSTR name, BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    const std::u16string key = Key(View(name));
    if (const HRESULT hr = Enter(MapOp::GetCustomItemStr, key, {}); FAILED(hr)) {
        return hr;
    }
    // Custom texts live apart from values_, so get_ItemExists and the typed reads never see them.
    const auto found = custom_.find(key);
    return found == custom_.end() ? AbsentResult() : NewBstr(found->second, value);
}

HRESULT PropertyMapStore::put_CustomItemStr(BSTR name, BSTR value) {
    const std::u16string key = Key(View(name));
    if (const HRESULT hr = Enter(MapOp::PutCustomItemStr, key, Shown(value)); FAILED(hr)) {
        return hr;
    }
    // A null value is stored as an empty text, which reads back as a null BSTR.
    custom_[key] = View(value);
    return S_OK;
}

}  // namespace hostapi
