/*
 * Evaluates a finished reply and turns a failure into an LSHttpError. ThrowErrorMessage branches
 * on the status: a 2xx reply passes through the health-score check and optional logging. Any other
 * reply meets the DAV error header first, then the 404 acceptance, and then takes its text from
 * the XML error document for 400 and 500, or from the status text otherwise. LeadingCount parses
 * both Retry-After and Content-Length, and the thresholds and size limits are read once per
 * process.
 */
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/UrlCoding.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LightSyncMode.h"
#include "KIVOCommon/http/LogRedaction.h"

namespace CLSBaseWS {
namespace {

constexpr UINT kServerErrorText = 4041;
constexpr UINT kFailedRequestText = 4042;
constexpr UINT kBadRequestText = 4265;
// The largest 32-bit LONG, so the cast in ParseRetryAfterSeconds stays in range.
constexpr std::int64_t kMaxRetryAfterSeconds = 0x7FFFFFFF;
constexpr int kMaxHealthScore = 10;

CStdStr ResponseHeader(ILSHttpRequest& request, const char16_t* name) {
    return CStdStr(request.getResponseHeader(name));
}

bool DiagnosticsOn() {
    return LSDiag::DiagLoggingEnabled && VLOG_IS_ON(1);
}

// Each piece that LogLongText hands back is written through the redacting log line at the given
// severity, tagged with this file and the caller's line.
void LogLong(google::LogSeverity severity, const CStdStr& text, int line) {
    LogLongText(text.c_str(), __FILE__, line,
                [severity](const char* piece, const char* file, int at) {
                    RedactedLogLine(file, at, severity).stream() << piece;
                });
}

// In MiB: the default 10 gives 10,485,760 bytes.
ULONGLONG MaxLoggedReplyBytes() {
    static const ULONGLONG bytes =
        ULONGLONG{LSSetting::GetInstance().GetUserDword(u"MaxFileSizeToLogMb", 10)} * 1048576;
    return bytes;
}

DWORD HealthScoreThreshold() {
    // The first key wins when it is set; HeathScoreThreshold is its fallback, and 9 applies when
    // neither is set.
    static const DWORD threshold = [] {
        LSSetting& settings = LSSetting::GetInstance();
        return settings.GetUserDword(
            u"SharePointSync.HealthScoreThreshold",
            settings.GetUserDword(u"SharePointSync.HeathScoreThreshold", 9));
    }();
    return threshold;
}

DWORD ThresholdExceededDelay() {
    // A value of 0 turns the pause off but not light-sync mode.
    static const DWORD milliseconds =
        LSSetting::GetInstance().GetUserDword(u"SharePointSync.ThresholdExceededDelayMS", 5000);
    return milliseconds;
}

// Headers (credentials redacted) and, when asked and not too large, the text of an accepted
// reply.
void LogAcceptedReply(ILSHttpRequest& request, bool logResponseText) {
    LS_LOG_DIAG << "Log Resp - Headers";
    const CStdStr headers(request.getAllResponseHeaders());
    if (DiagnosticsOn()) {
        LogLong(google::GLOG_WARNING, RedactSensitiveHeaders(headers), __LINE__);
    }
    if (!logResponseText) {
        return;
    }
    try {
        // A missing Content-Length reads as 0 and passes this test, so such a reply's text is
        // logged whatever its size; failures while reading the text are swallowed.
        if (GetContentLength(request) < MaxLoggedReplyBytes()) {
            const CStdStr text(request.responseText());
            LS_LOG_DIAG << "Log Resp - Response";
            if (DiagnosticsOn()) {
                LogLong(google::GLOG_WARNING, text, __LINE__);
            }
        } else {
            LS_LOG_DIAG << "Response too large to log.";
        }
    } catch (...) {
        LS_LOG_DIAG << "Exception when logging text from response.";
    }
}

// The header's URL-decoded text; a text that does not decode is kept as received.
CStdStr DecodeErrorHeader(const CStdStr& header) {
    // Only hresult_exception and a bare HRESULT fall back to the raw header; other exceptions
    // leave the function.
    try {
        return UrlDecode(header.data(), header.size());
    } catch (const hresult_exception&) {
    } catch (HRESULT) {
    }
    return header;
}

CStdStr JsonErrorBody(ILSHttpRequest& request) {
    // The search is case-sensitive and matches anywhere in the header, so
    // "application/json;odata=verbose" counts; any other type gives an empty body.
    if (ResponseHeader(request, u"Content-Type").find(u"application/json") == CStdStr::npos) {
        return CStdStr();
    }
    return CStdStr(request.responseText());
}

// The leading decimal number of `text` after white space and a "+", at most `highest`; none
// for a text without digits or with a "-".
std::optional<std::uint64_t> LeadingCount(const CStdStr& text, std::uint64_t highest) {
    std::size_t i = 0;
    while (i < text.size() && CStdStr::IsWhiteSpace(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == u'+') {
        ++i;
    }
    const std::size_t digits = i;
    std::uint64_t count = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const unsigned digit = text[i] - u'0';
        // With highest 2,147,483,647 and count 300,000,000, a next digit of 0 gives (2,147,483,647
        // - 0) / 10 = 214,748,364, which is below count, so count becomes highest and later digits
        // keep it there.
        count = count > (highest - digit) / 10 ? highest : count * 10 + digit;
    }
    // No digit after the optional blanks and "+" means no number: "-5", "" and an HTTP date give
    // none, while " +42s" gives 42.
    if (i == digits) {
        return std::nullopt;
    }
    return count;
}

// Retry-After as whole seconds; 0 (absent) for a text that is no number (an HTTP date, blanks)
// or a negative one; a huge number saturates.
LONG ParseRetryAfterSeconds(const CStdStr& text) {
    return static_cast<LONG>(LeadingCount(text, kMaxRetryAfterSeconds).value_or(0));
}

// The reply's status text, or the resource text when it has none.
CStdStr StatusMessage(ILSHttpRequest& request) {
    CStdStr message(kFailedRequestText);
    // A statusText call that throws and an empty status text both leave the resource text.
    try {
        const _bstr_t text = request.statusText();
        if (text.length() != 0) {
            message = text;
        }
    } catch (...) {
    }
    return message;
}

IXMLDOMDocument2Ptr ResponseDocument(ILSHttpRequest& request) {
    // The false argument attaches the returned reference without an extra AddRef; the conversion
    // then queries for IXMLDOMDocument2 and gives null when that fails.
    const IDispatchPtr document(request.responseXML(), false);
    return IXMLDOMDocument2Ptr(document);
}

// The text of the first node that one of `queries` selects, tried in order.
std::optional<CStdStr> FirstNodeText(IXMLDOMDocument2* document,
                                     std::initializer_list<const char16_t*> queries) {
    if (document == nullptr) {
        return std::nullopt;
    }
    // The first query that selects a node wins, even if its text is empty.
    for (const char16_t* query : queries) {
        if (const IXMLDOMNodePtr node = document->selectSingleNode(query)) {
            return CStdStr(node->get_text());
        }
    }
    return std::nullopt;
}

// A SOAP fault, an error detail or an OData error of a 500 reply.
CStdStr ServerErrorText(IXMLDOMDocument2* document) {
    // An errorstring gets its errorcode appended: "Bad input" and "42" give "Bad input (42)".
    if (auto text = FirstNodeText(document, {u"//errorstring"})) {
        if (const auto code = FirstNodeText(document, {u"//errorcode"})) {
            *text += u" (" + *code + u")";
        }
        return *text;
    }
    return FirstNodeText(document, {u"//faultstring", u"//m:message", u"//m:code"})
        .value_or(CStdStr(kServerErrorText));
}

CStdStr BadRequestText(IXMLDOMDocument2* document) {
    return FirstNodeText(document, {u"//m:message", u"//m:code"})
        .value_or(CStdStr(kBadRequestText));
}

void LogErrorReplyText(ILSHttpRequest& request) {
    LS_LOG_ERROR << "Error Response";
    try {
        const CStdStr text(request.responseText());
        if (LSDiag::ErrorLoggingEnabled) {
            LogLong(google::GLOG_ERROR, text, __LINE__);
        }
    } catch (...) {
        LS_LOG_ERROR << "Exception when logging response";
    }
}

// The message of a 400 or 500 reply, read from its XML error document.
CStdStr XmlErrorMessage(ILSHttpRequest& request, LONG status) {
    LS_LOG_ERROR << "web services Request failed: status:" << status;
    const CStdStr headers(request.getAllResponseHeaders());
    LS_LOG_DIAG << "Headers:" << RedactSensitiveHeaders(headers);
    const IXMLDOMDocument2Ptr document = ResponseDocument(request);
    if (IsWebServiceResponseLoggingOn()) {
        LogErrorReplyText(request);
    }
    // Callers pass only 400 or 500, so the other branch is the 400 case, which uses the OData
    // message or code.
    const CStdStr message = status == 500 ? ServerErrorText(document) : BadRequestText(document);
    LS_LOG_ERROR << "Error is : " << message << ": entire contents: ";
    if (LSDiag::ErrorLoggingEnabled && document) {
        LogLong(google::GLOG_ERROR, CStdStr(document->get_xml()), __LINE__);
    }
    return message;
}

}  // namespace

void ThrowErrorMessage(ILSHttpRequest& request, ILSShutdownInformer* informer, bool notFoundIsOk,
                       bool logResponseText) {
    const LONG status = request.status();
    LS_LOG_DIAG << "Response:" << status;
    // A 2xx reply can still end in E_ABORT, because the health check may pause through
    // InterruptibleDelay.
    if (status >= 200 && status <= 299) {
        CheckHealthScore(request, informer);
        if (IsWebServiceResponseLoggingOn()) {
            LogAcceptedReply(request, logResponseText);
        }
        return;
    }
    // Checked before the 404 acceptance, so a 404 that carries this header throws even with
    // notFoundIsOk.
    ThrowOnDavErrorHeader(status, ResponseHeader(request, kDavErrorHeader));
    if (status == 404 && notFoundIsOk) {
        return;
    }
    const CStdStr body = JsonErrorBody(request);
    // Parsed for every failure status, not only 503 and 429; an absent or date-valued header gives
    // 0.
    const LONG retryAfterSeconds = ParseRetryAfterSeconds(ResponseHeader(request, u"Retry-After"));
    if (status == 400 || status == 500) {
        throw LSHttpError(status, XmlErrorMessage(request, status), body, retryAfterSeconds);
    }
    LS_LOG_ERROR << "web services Request failed: status:" << status;
    throw LSHttpError(status, StatusMessage(request), body, retryAfterSeconds);
}

void CheckHealthScore(ILSHttpRequest& request, ILSShutdownInformer* informer) {
    CStdStr header = ResponseHeader(request, u"X-SharePointHealthScore");
    if (header.Trim().empty()) {
        return;
    }
    const int level = ToInt(header);
    // The unsigned cast turns negatives into huge values, so one comparison rejects -1 and 11
    // alike while 0 to 10 pass.
    if (static_cast<unsigned>(level) > kMaxHealthScore) {
        LS_LOG_DIAG << "Invalid health score returned " << level;
        return;
    }
    const DWORD threshold = HealthScoreThreshold();
    // A threshold of 0 turns the check off; a threshold above 10 is logged and likewise ignored.
    if (threshold == 0) {
        return;
    }
    if (threshold > kMaxHealthScore) {
        LS_LOG_ERROR << "Invalid SharePointSync.HeathScoreThreshold value " << threshold;
        return;
    }
    // Reaching the threshold counts: with the default 9, a score of 8 returns here, while 9 enters
    // light-sync mode and waits 5000 ms by default.
    if (static_cast<DWORD>(level) < threshold) {
        return;
    }
    LSSyncHelper::EnableLightSyncMode();
    const DWORD delay = ThresholdExceededDelay();
    if (delay == 0) {
        return;
    }
    LS_LOG_DIAG << "Delaying due to healthscore level " << level;
    InterruptibleDelay(informer, delay);
}

void ThrowOnDavErrorHeader(LONG status, const CStdStr& header) {
    if (header.empty()) {
        return;
    }
    const CStdStr text = DecodeErrorHeader(header);
    LS_LOG_ERROR << "Failure error:" << text;
    throw LSHttpError(status, text);
}

bool IsWebServiceResponseLoggingOn() {
    return LSSetting::GetInstance().GetUserDword(u"KIVO.Log.WebServiceResp", 0) != 0;
}

ULONGLONG GetContentLength(ILSHttpRequest& request) {
    try {
        // Any exception gives 0, the same as a missing or non-numeric header; a 30-digit value
        // saturates to the largest ULONGLONG.
        return LeadingCount(ResponseHeader(request, u"Content-Length"),
                            std::numeric_limits<ULONGLONG>::max())
            .value_or(0);
    } catch (...) {
        return 0;
    }
}

}  // namespace CLSBaseWS
