#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOHPRMSync/filter/IKIVOHPRMDotNetAccess.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "platform/com/ComActivation.h"

namespace {

// The one component of the process; null until its first use and after raw_Dispose.
IKIVOHPRMDotNetAccessPtr _spKIVOHPRMDotNetAccess;

[[noreturn]] void FailCreation(HRESULT hr) {
    _spKIVOHPRMDotNetAccess = nullptr;
    LS_LOG_ERROR << "Failed to create _spKIVOHPRMDotNetAccess interface hr:" << LogHr(hr);
    throw hr;
}

// Creates and runs the component into _spKIVOHPRMDotNetAccess; a failure is thrown.
void CreateDotNetAccess() {
    IUnknownPtr unknown;
    HRESULT hr = CoCreateInstance(CLSID_KIVOHPRMDotNetAccess, nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr)) {
        hr = OleRun(unknown);
    }
    if (SUCCEEDED(hr)) {
        hr = unknown->QueryInterface(uuidof<IKIVOHPRMDotNetAccess>(),
                                     reinterpret_cast<void**>(&_spKIVOHPRMDotNetAccess));
    }
    if (FAILED(hr)) {
        FailCreation(hr);
    }
}

// Initialises the new component. One that fails is let go, so that the next use creates and
// initialises another instead of reading through a component that is not ready.
void InitializeDotNetAccess() {
    const CStdStr databaseId = LSSetting::GetInstance().GetUserString(u"HPRMSync.DbId", CStdStr());
    const CStdStr workGroupServer =
        LSSetting::GetInstance().GetUserString(u"HPRMSync.WorkGroupServer", CStdStr());
    const CStdStr commandIds =
        GetInheritDocPermFromFolder() ? CStdStr() : CStdStr(kRecordCommandIds);
    try {
        _spKIVOHPRMDotNetAccess->Initialize(databaseId.c_str(), workGroupServer.c_str(),
                                            commandIds.c_str());
    } catch (...) {
        _spKIVOHPRMDotNetAccess = nullptr;
        throw;
    }
}

// The component, created and initialised on first use. Failures are thrown.
IKIVOHPRMDotNetAccessPtr GetDotNetAccess() {
    if (!_spKIVOHPRMDotNetAccess) {
        CreateDotNetAccess();
        InitializeDotNetAccess();
    }
    return _spKIVOHPRMDotNetAccess;
}

void LogDiagPiece(const char* piece, const char* file, int line) {
    RedactedLogLine(file, line, google::GLOG_WARNING).stream() << piece;
}

// Parses the component's reply; E_FAIL thrown for one that is not JSON.
void ParseReply(const _bstr_t& reply, Json::Reader& reader, Json::Value& value) {
    const CStdStr text(reply);
    if (VLOG_IS_ON(1)) {
        LogLongText(text.c_str(), __FILE__, __LINE__, LogDiagPiece);
    }
    if (!ParseWideJson(reader, text, value)) {
        LS_LOG_ERROR << "Response:\n" << text;
        LS_LOG_ERROR << "Reader error:\n" << reader.getFormattedErrorMessages();
        throw E_FAIL;
    }
}

IKIVOHPRMDotNetAccessPtr RequireDotNetAccess() {
    IKIVOHPRMDotNetAccessPtr access = GetDotNetAccess();
    if (!access) {
        LS_LOG_ERROR << "spKIVOHPRMDotNetAccess is NULL";
        throw E_INVALIDARG;
    }
    return access;
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::raw_Dispose() {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_Dispose", __FILE__, __LINE__, [] {
        if (_spKIVOHPRMDotNetAccess) {
            _spKIVOHPRMDotNetAccess->Close();
            _spKIVOHPRMDotNetAccess = nullptr;
        }
        return S_OK;
    });
}

bool KIVOHPRMSyncFilterImpl::GetUseSDK() {
    static const bool use = LSSetting::GetInstance().GetBool(u"HPRMSync.UseSDK", false);
    return use;
}

void KIVOHPRMSyncFilterImpl::CallSDK(const CStdStr& query, LONG start, Json::Reader& reader,
                                     Json::Value& value) {
    const IKIVOHPRMDotNetAccessPtr access = RequireDotNetAccess();
    ParseReply(access->SearchRecords(query.c_str(), start, GetPageSize()), reader, value);
}

void KIVOHPRMSyncFilterImpl::CallSDKDocProps(const CStdStr& uri, Json::Reader& reader,
                                             Json::Value& value) {
    const LONGLONG number = ParseRecordUri(uri);
    const IKIVOHPRMDotNetAccessPtr access = RequireDotNetAccess();
    ParseReply(access->GetRecordProperties(number), reader, value);
}
