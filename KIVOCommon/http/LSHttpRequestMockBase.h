#pragma once
// The part that the recorder and the playback request share: what the caller sets on the
// request (method, url, SOAP action, headers) and the recording name, from which it names
// the recording files of each send.

#include <utility>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/RecordedRequest.h"
#include "KIVOCommon/http/RecordingFiles.h"
#include "platform/com/BstrT.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"

namespace LSHttpRequestMocks {

class LSHttpRequestMockBase {
public:
    LSHttpRequestMockBase() = default;
    LSHttpRequestMockBase(const LSHttpRequestMockBase&) = delete;
    LSHttpRequestMockBase& operator=(const LSHttpRequestMockBase&) = delete;
    virtual ~LSHttpRequestMockBase() = default;

    // Keeps the name and forgets the recording prefix, so the next send computes it anew.
    virtual void SetRecordingName(const CStdStr& name);
    // Keeps method and url (its user-info redacted: the url goes into the recordings); S_OK.
    virtual HRESULT open(_bstr_t method, _bstr_t url, const _variant_t& async,
                         const _variant_t& user, const _variant_t& password);
    // Keeps the header; a "SOAPAction" header (any case) sets the SOAP action to its value
    // after the last '/' (unless that '/' ends it); S_OK.
    virtual HRESULT setRequestHeader(_bstr_t name, _bstr_t value);
    // The value of the first header of that name (any case of A to Z); null when none.
    virtual _bstr_t getRequestHeader(_bstr_t name);

    // (request file, response file) for the current sequence number.
    std::pair<CStdStr, CStdStr> GetRecordingFileNames() const;

    const RecordedRequest& CurrentRequest() const { return request_; }

protected:
    // The error line of a _com_error caught by a double's send in `function`.
    static void LogComError(const char* function, const _com_error& error);

private:
    RecordedRequest request_;
    HeaderList headers_;
    CStdStr recordingName_;
};

}  // namespace LSHttpRequestMocks
