/*
 * Wraps the host's property-map calls in the system's error policy. The try functions return the
 * host's HRESULT, the get functions turn a failed read into the caller's default, and the set
 * functions log and throw through ThrowWriteFailure. getChangedFields parses the text that
 * LSFieldInfo writes and reads each listed property's present value. RenameEmailProperties extends
 * an e-mail field table in place.
 */
#include "KIVOCommon/filter/LSPropertyHelpers.h"

#include <utility>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"

namespace LSPropertyHelpers {

namespace {

// Logs a failed write of `function` and throws the host's HRESULT.
[[noreturn]] void ThrowWriteFailure(const char* function, HRESULT hr) {
    LS_LOG_ERROR << function << "Unexpected return: " << LogHr(hr);
    throw hr;
}

}  // namespace

HRESULT tryGetStrProp(ILSPropertyMap* map, const _bstr_t& name, CStdStr& text) {
    BSTR value = nullptr;
    const HRESULT hr = map->get_ItemStr(name, &value);
    // Taking ownership without a copy frees the returned BSTR on every path, the failed read
    // included.
    const _bstr_t held(value, false);
    if (SUCCEEDED(hr)) {
        text = CStdStr(held);
    }
    return hr;
}

HRESULT trySetStrProp(ILSPropertyMap* map, const _bstr_t& name, const CStdStr& value) {
    const _bstr_t text = value.empty() ? _bstr_t() : _bstr_t(value.c_str());
    return map->put_ItemStr(name, text);
}

CStdStr getStrProp(ILSPropertyMap* map, const _bstr_t& name, const CStdStr& defaultValue) {
    if (map == nullptr) {
        LS_LOG_ERROR << "pPropMap cannot be NULL";
        throw E_INVALIDARG;
    }
    CStdStr text;
    // `text` is filled only by a successful read, so a failure returns the default and never a
    // partial value.
    return SUCCEEDED(tryGetStrProp(map, name, text)) ? text : defaultValue;
}

void setStrProp(ILSPropertyMap* map, const _bstr_t& name, const CStdStr& value) {
    const HRESULT hr = trySetStrProp(map, name, value);
    if (FAILED(hr)) {
        ThrowWriteFailure("LSPropertyHelpers::setStrProp", hr);
    }
}

bool getBoolProp(ILSPropertyMap* map, bool defaultValue, const _bstr_t& name) {
    boolean value = 0;
    if (FAILED(map->get_ItemBool(name, &value))) {
        return defaultValue;
    }
    return value != 0;
}

void setBoolProp(ILSPropertyMap* map, bool value, const _bstr_t& name) {
    const HRESULT hr = map->put_ItemBool(name, value ? 0xFF : 0);
    if (FAILED(hr)) {
        ThrowWriteFailure("LSPropertyHelpers::setBoolProp", hr);
    }
}

LONG hasNumProp(ILSPropertyMap* map, const _bstr_t& name, bool& found) {
    // Cleared first so that every failure path leaves it false.
    found = false;
    LONG number = 0;
    if (FAILED(map->get_ItemNum(name, &number))) {
        return 0;
    }
    found = true;
    return number;
}

std::vector<ChangedFieldRecord> getChangedFields(ILSPropertyMap* item) {
    std::vector<ChangedFieldRecord> records;
    const CStdStr list = getStrProp(item, NamedProperties::QuellixChangedFields, CStdStr());
    // Records begin and end with "\n", so splitting yields empty lines between them. Those lines
    // fail the three-piece test below and are skipped.
    for (const CStdStr& line : list.Split(u"\n")) {
        const std::vector<CStdStr> parts = line.Split(u"\t");
        if (parts.size() != 3) {
            continue;
        }
        ChangedFieldRecord record{parts[0], parts[1], ToInt(parts[2]), CStdStr()};
        // One further read per record; an absent property gives an empty value.
        record.value = getStrProp(item, _bstr_t(record.propertyName.c_str()), CStdStr());
        records.push_back(std::move(record));
    }
    return records;
}

void RenameEmailProperties(EmailPropertyTagMap& table, const CStdStr& alternatives) {
    if (alternatives.empty()) {
        return;
    }
    LS_LOG_DIAG << "Renaming email properties" << alternatives;
    for (const CStdStr& entry : Tokenize(alternatives, u",")) {
        const std::vector<CStdStr> pieces = Tokenize(entry, u"=");
        if (pieces.size() != 2) {
            LS_LOG_ERROR << "Error: " << entry;
            continue;
        }
        const CStdStr& alternative = pieces[0];
        const CStdStr& existing = pieces[1];
        // Existing names are exact keys. Added names go into the same table, so a later entry may
        // name an earlier alternative: "B=A,C=B" gives C the tag of A.
        const auto found = table.find(existing);
        if (found == table.end()) {
            continue;
        }
        LS_LOG_DIAG << "providing alternative:" << alternative << " for " << existing;
        const ULONG tag = found->second;
        // An alternative already in the table has its tag replaced.
        table[alternative] = tag;
    }
}

}  // namespace LSPropertyHelpers
