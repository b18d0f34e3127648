#pragma once
// The COM object around a concrete filter in tests, as the COM class supplies it for the
// system's filter: a reference count, QueryInterface answering the base filter's interfaces
// (IUnknown, IDispatch, ILSSyncFilter and ILSSyncFilter2 with the primary interface, and the
// five side interfaces) and the interfaces `Added` that the filter adds, and IDispatch
// methods that answer E_NOTIMPL. A test may make it answer ILSStartPointProvider and fail
// chosen queries. It counts as a test host object (LeakCheck).

#include <utility>
#include <vector>

#include "hostapi/KIVOSyncBasicsLib.h"
#include "tests/support/TestComObject.h"

namespace testsupport {

template <class Filter, class... Added>
class FilterObject final : public WithoutDispatch<Filter>,
                           public RefCounted<FilterObject<Filter, Added...>> {
public:
    // A new object holding one reference for the caller.
    static FilterObject* Create() { return new FilterObject; }

    // Answers ILSStartPointProvider with `provider` from now on (null: does not answer it).
    void ProvideStartPoint(ILSStartPointProvider* provider) { provider_ = provider; }
    // A query for `iid` answers `hr` from now on.
    void FailQuery(const IID& iid, HRESULT hr) { failures_.emplace_back(iid, hr); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        for (const auto& [failing, hr] : failures_) {
            if (failing == iid) {
                if (object != nullptr) {
                    *object = nullptr;
                }
                return hr;
            }
        }
        ILSSyncFilter2* primary = this;
        return AnswerQuery(
            iid, object,
            {{IID_IUnknown, primary},
             {IID_IDispatch, primary},
             {uuidof<ILSSyncFilter>(), primary},
             {uuidof<ILSSyncFilter2>(), primary},
             {uuidof<ILSManualDeletionsSyncFilter>(),
              static_cast<ILSManualDeletionsSyncFilter*>(this)},
             {uuidof<ILSNeedsShutdownInfo>(), static_cast<ILSNeedsShutdownInfo*>(this)},
             {uuidof<ILSDeleteableSyncFilter>(), static_cast<ILSDeleteableSyncFilter*>(this)},
             {uuidof<ILSCreateableFolderSyncFilter>(),
              static_cast<ILSCreateableFolderSyncFilter*>(this)},
             {uuidof<ILSHeaderOnlySync>(), static_cast<ILSHeaderOnlySync*>(this)},
             {uuidof<ILSStartPointProvider>(), provider_.GetInterfacePtr()},
             {uuidof<Added>(), static_cast<Added*>(this)}...});
    }
    ULONG AddRef() override { return this->AddRefCount(); }
    ULONG Release() override { return this->ReleaseCount(); }

private:
    friend class RefCounted<FilterObject>;
    FilterObject() = default;
    ~FilterObject() override = default;

    ILSStartPointProviderPtr provider_;
    std::vector<std::pair<IID, HRESULT>> failures_;
};

}  // namespace testsupport
