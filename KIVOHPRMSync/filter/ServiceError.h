#pragma once
// What a failed ServiceAPI reply says, when it is the service's own answer: a JSON body whose
// "ResponseStatus" carries an error. Only such an answer tells anything of a record; a proxy's
// page, a gateway's or a busy server's reply, a time-out or a reset tell nothing, whatever
// their status.

#include <memory>
#include <optional>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/ILSHttpRequest.h"
#include "platform/WinTypes.h"

struct ServiceError {
    LONG status = 0;
    CStdStr code;     // "ErrorCode"
    CStdStr message;  // "Message"

    // The service's own error in the failed reply of `request`: a JSON reply (by its
    // Content-Type) whose "ResponseStatus" holds a non-empty "ErrorCode" or "Message". Nullopt
    // for any other reply, or none. Never throws.
    static std::optional<ServiceError> Of(const std::unique_ptr<ILSHttpRequest>& request);
    // The same of a failed reply with `status` whose JSON text is `body` (empty when the reply
    // was not JSON).
    static std::optional<ServiceError> Of(LONG status, const CStdStr& body);

    // The service refused what was asked, before doing any of it: its error with a 4xx status
    // but those of sign-in, time and load (401, 407, 408, 429). Its 5xx errors, a 500 too, may
    // come after it acted.
    bool IsRefusal() const;
    // Its error with a 5xx status but those of load and time (503, 504): a 500, say. It may
    // come after the service acted.
    bool IsFailure() const;
    // The service cannot find the object `uri`: its message begins "Unable to find object" and
    // names `uri` as a whole number.
    bool CannotFind(const CStdStr& uri) const;
    // The read of the object `uri` proves it gone: a 404 or 410, or CannotFind.
    bool ProvesGone(const CStdStr& uri) const;
};
