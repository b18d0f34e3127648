/*
 * Holds what the caller set on a request, for both the recorder and the playback request. open
 * keeps the method and the url with its user-info redacted, and each header is appended in call
 * order. A SOAP action header also sets the request's SOAP action. The kept request and the
 * recording name together give the file names of each send.
 */
#include "KIVOCommon/http/LSHttpRequestMockBase.h"

#include "CorvaneCommon/LogMacros.h"
#include "platform/net/UrlUserInfo.h"

namespace LSHttpRequestMocks {

void LSHttpRequestMockBase::SetRecordingName(const CStdStr& name) {
    recordingName_ = name;
    RecordingPrefix.clear();
}

HRESULT LSHttpRequestMockBase::open(_bstr_t method, _bstr_t url, const _variant_t& /*async*/,
                                    const _variant_t& /*user*/, const _variant_t& /*password*/) {
    request_.method = method;
    request_.url = CStdStr(platform::RedactUrlUserInfo(std::u16string_view(CStdStr(url))));
    return S_OK;
}

HRESULT LSHttpRequestMockBase::setRequestHeader(_bstr_t name, _bstr_t value) {
    headers_.emplace_back(CStdStr(name), CStdStr(value));
    const auto& [headerName, headerValue] = headers_.back();
    // Example: "ns/Svc/GetItems" gives "GetItems". "ns/" is kept whole because its '/' is the last
    // character, and a value without any '/' is kept whole too. A later SOAP action header
    // replaces the earlier action.
    if (headerName.Equals(u"soapaction")) {
        const size_t slash = headerValue.rfind(u'/');
        const bool cut = slash != CStdStr::npos && slash + 1 < headerValue.size();
        request_.soapAction = cut ? CStdStr(headerValue.substr(slash + 1)) : headerValue;
    }
    return S_OK;
}

_bstr_t LSHttpRequestMockBase::getRequestHeader(_bstr_t name) {
    const CStdStr wanted(name);
    for (const auto& [headerName, headerValue] : headers_) {
        // Every header, duplicates included, is kept in headers_, and the first match in call
        // order wins.
        if (headerName.Equals(wanted.c_str())) {
            return FullBstr(headerValue);
        }
    }
    return _bstr_t();
}

std::pair<CStdStr, CStdStr> LSHttpRequestMockBase::GetRecordingFileNames() const {
    return RecordingFileNames(request_, recordingName_);
}

void LSHttpRequestMockBase::LogComError(const char* function, const _com_error& error) {
    LS_LOG_ERROR << function << ": Caught _com_error at interface - " << LogHr(error.Error())
                 << ", desc=" << error.Description() << " msg=" << error.ErrorMessage();
}

}  // namespace LSHttpRequestMocks
