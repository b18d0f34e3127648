/*
 * Supplies the hooks the PropertyMapStore base declares, plus failure injection and the optional
 * resolver and expander interfaces. Enter records one log line in calls_ per operation and picks
 * its result. A failure set for every name of an op takes precedence over one set for a single
 * name. QueryInterface hands out the resolver only after SetNamedPropertyTag, and the expander
 * only after SetExpandedAddresses. A FailQuery entry overrides any interface.
 */
#include "tests/support/TestPropertyMap.h"

#include <algorithm>
#include <cstdio>

#include "platform/com/SafeArray.h"
#include "platform/text/CodePage.h"

namespace testsupport {

namespace {

// The names used as the first word of each Calls() line; "?" only for a value outside the enum.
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

// prefix + text, built by appending (GCC 12 warns wrongly on operator+ here).
std::string Prefixed(const char* prefix, const std::string& text) {
    std::string joined(prefix);
    joined += text;
    return joined;
}

std::u16string TagKey(ULONG tag) {
    char buffer[11];
    // "0x%08x" needs ten characters plus the terminator; tag 0x1234 becomes "0x00001234".
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(tag));
    return platform::Utf8ToUtf16(buffer);
}

}  // namespace

void TestPropertyMap::Fail(MapOp op, const char16_t* name, HRESULT hr) {
    // A later Fail for the same op and name replaces the earlier result.
    failures_[{op, Key(std::u16string_view(name))}] = hr;
}

void TestPropertyMap::FailAll(MapOp op, HRESULT hr) {
    allFailures_[op] = hr;
}

void TestPropertyMap::SetNamedPropertyTag(ULONG namedPropertyId, ULONG tag) {
    // The first configured tag turns the resolver interface on for QueryInterface, and nothing
    // turns it off again.
    resolves_ = true;
    namedTags_[namedPropertyId] = tag;
}

void TestPropertyMap::SetExpandedAddresses(ULONG tag, std::u16string_view addresses) {
    expands_ = true;
    expanded_[tag] = addresses;
}

HRESULT TestPropertyMap::QueryInterface(REFIID iid, void** object) {
    // Checked before AnswerQuery, in insertion order, so the first FailQuery for an iid wins;
    // *object is cleared only when the pointer is non-null.
    for (const auto& [failing, hr] : queryFailures_) {
        if (failing == iid && object != nullptr) {
            *object = nullptr;
            return hr;
        }
    }
    // The base interfaces all answer through the ILSPropertyMap pointer; the resolver and expander
    // entries get nullptr until configured.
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
    // shown carries its own separator: ExpandAddresses on tag 0xabcd with VARIANT_TRUE logs
    // "ExpandAddresses 0x0000abcd -1".
    if (!key.empty() || !shown.empty()) {
        entry += ' ';
        entry += platform::Utf16ToUtf8(key);
        entry += shown;
    }
    calls_.push_back(std::move(entry));
    // The call is logged even when it then fails, and a FailAll result beats a per-name failure.
    if (const auto all = allFailures_.find(op); all != allFailures_.end()) {
        return all->second;
    }
    const auto named = failures_.find({op, key});
    return named == failures_.end() ? S_OK : named->second;
}

void TestPropertyMap::StoredLines(const std::vector<Line>& lines) {
    ++strArrayCalls_;
    strArrayLines_.insert(strArrayLines_.end(), lines.begin(), lines.end());
}

HRESULT TestPropertyMap::raw_GetNamedPropertyTag(ULONG namedPropertyId, ULONG* tag) {
    // A null out-pointer returns before Enter, so such a call never appears in Calls().
    if (tag == nullptr) {
        return E_POINTER;
    }
    *tag = 0;
    if (const HRESULT hr = Enter(MapOp::GetNamedPropertyTag, TagKey(namedPropertyId), {});
        FAILED(hr)) {
        return hr;
    }
    const auto found = namedTags_.find(namedPropertyId);
    if (found == namedTags_.end()) {
        // An unknown id leaves *tag at 0 and answers the absent result, MAPI_E_NOT_FOUND unless
        // changed.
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
    // An unconfigured tag answers the absent result; otherwise the configured text goes to
    // NewBstr, whose result is returned.
    return found == expanded_.end() ? absentResult_ : NewBstr(found->second, addresses);
}

}  // namespace testsupport
