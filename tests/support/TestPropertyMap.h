#pragma once
// The test host's property map: the host side's typed values and custom store
// (host/PropertyMapStore.h) with an ordered call log and failures to order, answering
// ILSPropertyMap and, when configured, the optional item-map interfaces ILSNamedPropertyResolver
// and ILSAddressExpander. A read of an absent name fails with the absent result
// (MAPI_E_NOT_FOUND unless set).
//
// Calls() lists every call in order: "get_ItemStr <name>", "put_ItemStr <name>=<value>" (a
// null BSTR shown as "(null)"), "put_ItemNum <name>=5", "put_ItemBool <name>=255",
// "put_ItemStrArray", "ExpandAddresses <tag> <distinct>", "GetNamedPropertyTag <id>" (tags and
// ids as "0x" and eight lower-case digits).

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostapi/ILSAddressExpander.h"
#include "hostapi/ILSNamedPropertyResolver.h"
#include "hostapi/PropertyMapStore.h"
#include "tests/support/TestComObject.h"

namespace testsupport {

using MapOp = hostapi::MapOp;

class TestPropertyMap final : public hostapi::PropertyMapStore,
                              public ILSNamedPropertyResolver,
                              public ILSAddressExpander,
                              public RefCounted<TestPropertyMap> {
public:
    // A new empty map holding one reference for the caller.
    static TestPropertyMap* Create() { return new TestPropertyMap; }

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

    HRESULT raw_GetNamedPropertyTag(ULONG namedPropertyId, ULONG* tag) override;
    HRESULT raw_ExpandAddresses(ULONG tag, VARIANT_BOOL distinct, BSTR* addresses) override;

private:
    friend class RefCounted<TestPropertyMap>;
    TestPropertyMap() = default;
    ~TestPropertyMap() = default;

    // Logs the call and answers an ordered failure, or S_OK.
    HRESULT Enter(MapOp op, const std::u16string& key, const std::string& shown) override;
    HRESULT AbsentResult() const override { return absentResult_; }
    void StoredLines(const std::vector<Line>& lines) override;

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
