/*
 * Recognises the service's own error in a failed reply and sorts it. The request overload checks
 * the Content-Type for JSON and hands the status and body to the text overload, which parses
 * "ResponseStatus". Both overloads turn any exception into nullopt. The predicates then class the
 * status as a refusal, a failure or a proof of absence, with CannotFind matching both the
 * not-found message and the uri.
 */
#include "KIVOHPRMSync/filter/ServiceError.h"

#include <json/json.h>

#include "CorvaneCommon/JsonBridge.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"

namespace {

constexpr char16_t kNotFoundMessage[] = u"Unable to find object";

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// True when `text` holds `uri` as a whole number (no digit on either side).
bool NamesUri(const CStdStr& text, const CStdStr& uri) {
    if (uri.empty()) {
        return false;
    }
    // Every occurrence is tried in turn, so the uri 12 in "object 123, 12" is rejected inside 123
    // and accepted at its second match.
    for (size_t at = text.find(uri); at != CStdStr::npos; at = text.find(uri, at + 1)) {
        const size_t end = at + uri.size();
        if ((at == 0 || !IsDigit(text[at - 1])) && (end == text.size() || !IsDigit(text[end]))) {
            return true;
        }
    }
    return false;
}

// The text of a string member; "" for any other value.
CStdStr StringMember(const Json::Value& object, const char* name) {
    const Json::Value& value = JsonMember(object, name);
    return value.isString() ? AsWString(value) : CStdStr();
}

}  // namespace

std::optional<ServiceError> ServiceError::Of(const std::unique_ptr<ILSHttpRequest>& request) {
    try {
        if (!request) {
            return std::nullopt;
        }
        CStdStr contentType(request->getResponseHeader(u"Content-Type"));
        // The type is lower-cased first, so the media type matches in any letter case; a parameter
        // such as a charset after it still matches.
        if (contentType.MakeLower().find(u"application/json") == CStdStr::npos) {
            return std::nullopt;
        }
        return Of(request->status(), CStdStr(request->responseText()));
    } catch (...) {
        return std::nullopt;  // a reply that cannot be read tells nothing
    }
}

std::optional<ServiceError> ServiceError::Of(LONG status, const CStdStr& body) {
    try {
        Json::Reader reader;
        Json::Value reply;
        if (body.empty() || !ParseWideJson(reader, body, reply)) {
            return std::nullopt;
        }
        const Json::Value& answer = JsonMember(reply, "ResponseStatus");
        ServiceError error{status, StringMember(answer, "ErrorCode"),
                           StringMember(answer, "Message")};
        // An absent "ResponseStatus", or one with neither text, gives nullopt.
        if (error.code.empty() && error.message.empty()) {
            return std::nullopt;
        }
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

bool ServiceError::IsRefusal() const {
    switch (status) {
        case 401:
        case 407:
        case 408:
        case 429:
            return false;
        default:
            return status >= 400 && status < 500;
    }
}

bool ServiceError::IsFailure() const {
    return status >= 500 && status != 503 && status != 504;
}

bool ServiceError::CannotFind(const CStdStr& uri) const {
    return message.starts_with(kNotFoundMessage) && NamesUri(message, uri);
}

bool ServiceError::ProvesGone(const CStdStr& uri) const {
    // A 404 or 410 proves absence whatever the message says; any other status needs the not-found
    // message naming the uri.
    return status == 404 || status == 410 || CannotFind(uri);
}
