#pragma once
// A fake SDK access component (IKIVOHPRMDotNetAccess) for tests: Register puts its class into
// the activation class table under the component's class id, so that the filter creates fakes
// that share the test's script. A fake answers from the fake ServiceAPI's model without HTTP:
// SearchRecords runs the fake's record search, GetRecordProperties reads one record, each
// record with every property it has and, when Initialize named command ids, its enabled ones.
//
// Failures are scripted by name: "create" (the class factory), "Run" (OleRun),
// "QueryInterface" (for IKIVOHPRMDotNetAccess), and the methods "Initialize", "SearchRecords",
// "GetRecordProperties" and "Close"; a failing method leaves error information with the
// description "<method> failed" and records nothing.
//
// The component is process-wide in the filter: a test that let the filter create one disposes
// of it (raw_Dispose) before it ends, and may check Alive().

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KIVOHPRMSync/filter/IKIVOHPRMDotNetAccess.h"
#include "platform/com/ComObject.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/IRunnableObject.h"

namespace fakeservice {
class FakeServiceApi;
}  // namespace fakeservice

namespace testsupport {

struct FakeDotNetAccessScript {
    struct Initialization {
        std::u16string databaseId;
        std::u16string workGroupServer;
        std::u16string enabledCommandIds;
    };
    struct Search {
        std::u16string query;
        LONGLONG start = 0;
        LONGLONG pageSize = 0;
    };

    // The fake ServiceAPI whose model answers; it outlives the script's objects' calls.
    fakeservice::FakeServiceApi* service = nullptr;
    std::map<std::string, HRESULT> failures;
    // Answered by every SearchRecords and GetRecordProperties instead, when set (the model is
    // then not read).
    std::optional<std::u16string> reply;

    // What was asked, in order, over every object.
    int created = 0;
    std::vector<Initialization> initializations;
    std::vector<Search> searches;
    std::vector<LONGLONG> recordReads;
    int closes = 0;

    HRESULT FailureOf(const std::string& call) const;
};

class FakeDotNetAccess final
    : public platform::ComObject<platform::DispatchStubs<IKIVOHPRMDotNetAccess>, IRunnableObject,
                                 ISupportErrorInfo> {
public:
    static void Register(std::shared_ptr<FakeDotNetAccessScript> script);
    static void Unregister();
    // Fakes not yet released.
    static int Alive() { return alive; }

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT raw_Initialize(BSTR databaseId, BSTR workGroupServer, BSTR enabledCommandIds) override;
    HRESULT raw_SearchRecords(BSTR query, LONGLONG start, LONGLONG pageSize, BSTR* json) override;
    HRESULT raw_GetRecordProperties(LONGLONG uri, BSTR* json) override;
    HRESULT raw_Close() override;

    HRESULT GetRunningClass(LPCLSID clsid) override;
    HRESULT Run(IBindCtx* context) override;
    BOOL IsRunning() override { return running_; }
    HRESULT LockRunning(BOOL, BOOL) override { return S_OK; }
    HRESULT SetContainedObject(BOOL) override { return S_OK; }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
    explicit FakeDotNetAccess(std::shared_ptr<FakeDotNetAccessScript> script);
    ~FakeDotNetAccess() override;

    // The scripted failure of `call`, with its error information set; S_OK when none.
    HRESULT Fail(const std::string& call) const;
    // `text` as a new BSTR in *json; S_OK.
    static HRESULT Reply(const std::u16string& text, BSTR* json);

    inline static int alive = 0;
    std::shared_ptr<FakeDotNetAccessScript> script_;
    std::vector<std::string> commandIds_;  // of Initialize
    bool running_ = false;
};

}  // namespace testsupport
