#include "tests/support/FakeDotNetAccess.h"

#include <algorithm>

#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/CodePage.h"

namespace testsupport {
namespace {

// Copies the BSTR by its stored length rather than up to a terminator, so embedded nulls are kept.
std::u16string Text(BSTR text) {
    return std::u16string(text, SysStringLen(text));
}

// Leaves error information for a failure of `call` on the component's interface.
void SetFailureInfo(const std::string& call) {
    // If no error object can be made, no information is left, and the caller's failing HRESULT
    // still stands.
    ICreateErrorInfo* created = nullptr;
    if (FAILED(CreateErrorInfo(&created))) {
        return;
    }
    std::u16string description = platform::Utf8ToUtf16(call + " failed");
    // The GUID names the component interface, the only one InterfaceSupportsErrorInfo vouches for.
    created->SetGUID(uuidof<IKIVOHPRMDotNetAccess>());
    created->SetSource(const_cast<LPOLESTR>(u"FakeDotNetAccess"));
    created->SetDescription(description.data());
    IErrorInfo* info = nullptr;
    // The local IErrorInfo reference and the creator are both released after SetErrorInfo, which
    // holds its own reference.
    if (SUCCEEDED(created->QueryInterface(uuidof<IErrorInfo>(), reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    created->Release();
}

}  // namespace

// A name missing from the map means no failure; a name mapped to a success code also passes, since
// only FAILED codes are acted on.
HRESULT FakeDotNetAccessScript::FailureOf(const std::string& call) const {
    const auto found = failures.find(call);
    return found == failures.end() ? S_OK : found->second;
}

// The factory captures the shared script by value, so the script lives as long as the registration
// and every fake made from it.
void FakeDotNetAccess::Register(std::shared_ptr<FakeDotNetAccessScript> script) {
    platform::ClassTable::Register(
        CLSID_KIVOHPRMDotNetAccess, u"", [script](REFIID iid, void** object) -> HRESULT {
            // A scripted create failure returns before counting, so created counts only fakes
            // actually constructed.
            if (const HRESULT hr = script->FailureOf("create"); FAILED(hr)) {
                *object = nullptr;
                return hr;
            }
            ++script->created;
            // Releasing after QueryInterface leaves the caller's reference as the fake's only one;
            // when the iid is refused, the fake goes away here.
            FakeDotNetAccess* fake = new FakeDotNetAccess(script);
            const HRESULT hr = fake->QueryInterface(iid, object);
            fake->Release();
            return hr;
        });
}

void FakeDotNetAccess::Unregister() {
    platform::ClassTable::Unregister(CLSID_KIVOHPRMDotNetAccess);
}

FakeDotNetAccess::FakeDotNetAccess(std::shared_ptr<FakeDotNetAccessScript> script)
    : script_(std::move(script)) {
    // alive is one static count over every fake, so Alive shows whether each created component has
    // been released.
    ++alive;
}

FakeDotNetAccess::~FakeDotNetAccess() {
    --alive;
}

HRESULT FakeDotNetAccess::QueryInterface(REFIID iid, void** object) {
    if (iid == uuidof<IKIVOHPRMDotNetAccess>()) {
        // Only the request for the component interface can be scripted to fail; IDispatch,
        // IRunnableObject and ISupportErrorInfo requests always reach Answer.
        if (const HRESULT hr = script_->FailureOf("QueryInterface"); FAILED(hr)) {
            *object = nullptr;
            return hr;
        }
    }
    return Answer<IKIVOHPRMDotNetAccess, IDispatch, IRunnableObject, ISupportErrorInfo>(iid,
                                                                                        object);
}

HRESULT FakeDotNetAccess::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == uuidof<IKIVOHPRMDotNetAccess>() ? S_OK : S_FALSE;
}

// Unlike bare FailureOf, a failure here also sets error information for the call.
HRESULT FakeDotNetAccess::Fail(const std::string& call) const {
    const HRESULT hr = script_->FailureOf(call);
    if (FAILED(hr)) {
        SetFailureInfo(call);
    }
    return hr;
}

// Ownership of the newly allocated BSTR passes to the caller.
HRESULT FakeDotNetAccess::Reply(const std::u16string& text, BSTR* json) {
    *json = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

HRESULT FakeDotNetAccess::raw_Initialize(BSTR databaseId, BSTR workGroupServer,
                                         BSTR enabledCommandIds) {
    // A scripted failure returns before anything is logged or commandIds_ changes, so an earlier
    // list stays in force.
    if (const HRESULT hr = Fail("Initialize"); FAILED(hr)) {
        return hr;
    }
    script_->initializations.push_back(
        {Text(databaseId), Text(workGroupServer), Text(enabledCommandIds)});
    // Each Initialize replaces the list; when it comes out empty, later answers carry no
    // EnabledCommandIds property.
    commandIds_ = fakeservice::SplitPropertyList(platform::Utf16ToUtf8(Text(enabledCommandIds)));
    return S_OK;
}

HRESULT FakeDotNetAccess::raw_SearchRecords(BSTR query, LONGLONG start, LONGLONG pageSize,
                                            BSTR* json) {
    if (const HRESULT hr = Fail("SearchRecords"); FAILED(hr)) {
        return hr;
    }
    // The search is logged before the answer is chosen, so it is recorded even when a fixed reply
    // answers or the reply turns out null.
    script_->searches.push_back({Text(query), start, pageSize});
    // A fixed reply skips the model entirely, including the null-reply check below.
    if (script_->reply) {
        return Reply(*script_->reply, json);
    }
    Json::Value reply;
    {
        // The block limits how long the model handle is kept to building the reply.
        const auto model = script_->service->Model();
        // Every property the records have, as the component answers them.
        std::vector<std::string> properties;
        // Collects the union of property names over all records in first-seen order; for example,
        // records with Title, Owner and with Owner, Date give Title, Owner, Date.
        for (const auto& [uri, record] : model->records) {
            for (std::string& name : model->RecordPropertyNames(uri)) {
                if (std::find(properties.begin(), properties.end(), name) == properties.end()) {
                    properties.push_back(std::move(name));
                }
            }
        }
        if (!commandIds_.empty()) {
            properties.push_back("EnabledCommandIds");
        }
        reply = RecordSearchReply(*model, platform::Utf16ToUtf8(Text(query)), start, pageSize,
                                  properties, commandIds_);
    }
    // A null reply from RecordSearchReply becomes E_INVALIDARG, with the same error information a
    // scripted failure leaves.
    if (reply.isNull()) {
        SetFailureInfo("SearchRecords");
        return E_INVALIDARG;
    }
    return Reply(platform::Utf8ToUtf16(fakeservice::JsonText(reply)), json);
}

HRESULT FakeDotNetAccess::raw_GetRecordProperties(LONGLONG uri, BSTR* json) {
    if (const HRESULT hr = Fail("GetRecordProperties"); FAILED(hr)) {
        return hr;
    }
    // Every read is logged by uri, whatever the model then answers.
    script_->recordReads.push_back(uri);
    if (script_->reply) {
        return Reply(*script_->reply, json);
    }
    Json::Value results(Json::arrayValue);
    {
        const auto model = script_->service->Model();
        std::vector<std::string> properties = model->RecordPropertyNames(uri);
        if (!commandIds_.empty()) {
            properties.push_back("EnabledCommandIds");
        }
        // A null answer leaves the results array empty, so the call still succeeds with an empty
        // result list.
        Json::Value record = model->Answer("Record", uri, properties, commandIds_);
        if (!record.isNull()) {
            results.append(std::move(record));
        }
    }
    return Reply(
        platform::Utf8ToUtf16(fakeservice::JsonText(fakeservice::JsonResults(std::move(results)))),
        json);
}

HRESULT FakeDotNetAccess::raw_Close() {
    if (const HRESULT hr = Fail("Close"); FAILED(hr)) {
        return hr;
    }
    // Close only counts; it neither releases the fake nor clears commandIds_.
    ++script_->closes;
    return S_OK;
}

HRESULT FakeDotNetAccess::GetRunningClass(LPCLSID clsid) {
    *clsid = CLSID_KIVOHPRMDotNetAccess;
    return S_OK;
}

// A scripted Run failure leaves running_ false, so IsRunning keeps answering false; no error
// information is set here.
HRESULT FakeDotNetAccess::Run(IBindCtx* /*context*/) {
    if (const HRESULT hr = script_->FailureOf("Run"); FAILED(hr)) {
        return hr;
    }
    running_ = true;
    return S_OK;
}

}  // namespace testsupport
