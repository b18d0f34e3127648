/*
 * Classifies the exception currently being handled by rethrowing it with a bare throw and catching
 * it by type, so it must be called from inside a catch block. Each clause logs through GUARD_LOG
 * at the caller's file and line. It then stores a text through SetText when a pointer was given
 * and returns an HRESULT.
 */
#include "CorvaneCommon/InterfaceGuard.h"

#include <glog/logging.h>

#include <exception>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/RedactedLogLine.h"
#include "CorvaneCommon/hresult_exception.h"
#include "platform/com/ComError.h"

namespace {

// One ERROR line attributed to the caller's file and line, under the error switch.
#define GUARD_LOG(file, line)    \
    !LSDiag::ErrorLoggingEnabled \
        ? (void)0                \
        : google::LogMessageVoidify() & RedactedLogLine(file, line, google::GLOG_ERROR).stream()

void SetText(CStdStr* errorText, const CStdStr& text) {
    // A null pointer means the caller wants no text.
    if (errorText != nullptr) {
        *errorText = text;
    }
}

CStdStr ComErrorText(const _com_error& error) {
    const _bstr_t description = error.Description();
    // The description is preferred; an empty one falls back to the system message for the error
    // code.
    if (description.length() > 0) {
        return CStdStr(description);
    }
    return CStdStr(error.ErrorMessage());
}

}  // namespace

HRESULT HandleInterfaceException(const char* function, const char* file, int line,
                                 CStdStr* errorText) {
    try {
        // The bare rethrow lets the catch clauses sort the exception by type. The first match
        // wins, so hresult_exception is tried before std::exception.
        throw;
    } catch (const hresult_exception& e) {
        GUARD_LOG(file, line) << function << ": Caught hresult_exception at interface - "
                              << LogHr(e.hr()) << " - " << e.what();
        SetText(errorText, CStdStr(e.what()));
        return e.hr();
    } catch (const std::exception& e) {
        GUARD_LOG(file, line) << function << ": Caught std::exception at interface - " << e.what();
        SetText(errorText, CStdStr(e.what()));
        return E_FAIL;
    } catch (HRESULT hr) {
        GUARD_LOG(file, line) << function << ": Caught HRESULT at interface - " << LogHr(hr);
        SetText(errorText, CStdStr(_com_error(hr).ErrorMessage()));
        return hr;
    } catch (const _com_error& e) {
        GUARD_LOG(file, line) << function << ": Caught _com_error at interface - "
                              << LogHr(e.Error()) << ", desc=" << e.Description()
                              << " msg=" << e.ErrorMessage();
        SetText(errorText, ComErrorText(e));
        return e.Error();
    } catch (...) {
        GUARD_LOG(file, line) << function << ": Caught unknown exception at interface - ";
        SetText(errorText, CStdStr(u"Unknown error"));
        return E_FAIL;
    }
}
