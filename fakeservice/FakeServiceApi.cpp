/*
 * Runs the fake service's request path, one request at a time under `lock_`. The loopback server's
 * handler calls Answer, which decodes the request, checks the Basic sign-in and hands the request
 * to Route. Route strips the prefix, takes the first route in FakeServiceRoutes() that matches,
 * records the request and runs one queued model change. It then picks a failure from the hook or
 * the queues and builds the reply from the failure, a 404 or the route's handler. Finally it
 * applies the model's reply edits, the failure's delivery and a Date header, then runs the after
 * hook. The setters take the same lock, so they never interleave with a request being answered.
 */
#include "fakeservice/FakeServiceApi.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

// The segments of `path` cut at "/", empty ones left out, each decoded.
std::vector<std::string> Segments(std::string_view rawPath) {
    // Cuts at each "/" and skips empty pieces, so leading, trailing and doubled slashes add
    // nothing: "a//b/" gives "a" then "" (skipped) then "b", which leaves ["a", "b"]. An empty
    // path gives no segments.
    std::vector<std::string> segments;
    while (!rawPath.empty()) {
        const size_t end = rawPath.find('/');
        const std::string_view segment = rawPath.substr(0, end);
        rawPath = end == std::string_view::npos ? std::string_view() : rawPath.substr(end + 1);
        if (!segment.empty()) {
            segments.push_back(PercentDecode(segment, false));
        }
    }
    return segments;
}

// True when `segments` match `pattern`, with its "{name}" segments put into `params`.
bool Matches(std::string_view pattern, const std::vector<std::string>& segments,
             std::map<std::string, std::string>& params) {
    // The pattern is cut and decoded the same way as the path, so the two segment counts compare
    // like for like.
    const std::vector<std::string> parts = Segments(pattern);
    if (parts.size() != segments.size()) {
        return false;
    }
    std::map<std::string, std::string> found;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // A placeholder needs at least one character between its braces, so "{}" is compared as
        // literal text. A name repeated in the pattern keeps its last segment.
        if (part.size() > 2 && part.front() == '{' && part.back() == '}') {
            found[part.substr(1, part.size() - 2)] = segments[i];
        } else if (!platform::EqualsAsciiNoCase(part, segments[i])) {
            return false;
        }
    }
    // `params` is written only on a full match, so a candidate that fails part way leaves the
    // caller's map as it was.
    params = std::move(found);
    return true;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each group of up to three bytes gives four digits. `count` + 1 of them are real and the rest
    // are "=". For "ab": count 2, group 0x616200, digits "YWI", then one "=", giving "YWI=". Empty
    // input gives "".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (size_t j = 0; j < 3; ++j) {
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        }
        for (size_t j = 0; j < 4; ++j) {
            text += j <= count ? kDigits[(group >> (18 - 6 * j)) & 0x3F] : '=';
        }
    }
    return text;
}

// The HTTP "Date" of the model's UTC stamp `stamp` (whole seconds); "" when it does not read.
std::string HttpDateOf(const std::string& stamp) {
    std::tm parts{};
    // Only the leading "YYYY-MM-DDTHH:MM:SS" has to parse, because the rest that strptime returns
    // is not checked. A trailing zone letter or fraction is therefore ignored.
    if (::strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%S", &parts) == nullptr) {
        return {};
    }
    char text[40];
    return std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts) == 0 ? "" : text;
}

// The challenge carries no body. The realm text is what a client sees in the 401.
ScriptedHttpReply SignInRefused() {
    ScriptedHttpReply reply;
    reply.status = 401;
    reply.reason = ReasonOf(reply.status);
    reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"HPRM\"");
    return reply;
}

}  // namespace

FakeFailure ProxyPage(int status, int times) {
    // For example, ProxyPage(503) titles its page "503 " followed by ReasonOf(503). The status is
    // used as given, even a 200.
    const std::string line = std::to_string(status) + " " + ReasonOf(status);
    return FakeFailure{.status = status,
                       .body = "<html><head><title>" + line + "</title></head><body><h1>" + line +
                               "</h1><hr><center>proxy</center></body></html>",
                       .contentType = "text/html",
                       .times = times};
}

ScriptedHttpReply FailureReply(const FakeFailure& failure) {
    ScriptedHttpReply reply;
    // Dereferences `status` without a check, so callers must pass only a failure that has one
    // (Route checks this first).
    reply.status = *failure.status;
    reply.reason = ReasonOf(reply.status);
    reply.body = failure.body;
    if (!failure.contentType.empty()) {
        reply.headers.emplace_back("Content-Type", failure.contentType);
    }
    return reply;
}

void ApplyFailure(const FakeFailure& failure, ScriptedHttpReply& reply) {
    // Overwrites the reply's delay and ending, so a handler's own choice of either is lost.
    // Retry-After is appended alongside any headers already there.
    reply.delay = failure.delay;
    reply.ending = failure.ending;
    if (failure.retryAfterSeconds) {
        reply.headers.emplace_back("Retry-After", std::to_string(*failure.retryAfterSeconds));
    }
}

FakeServiceApi::FakeServiceApi(std::string prefix) : prefix_(std::move(prefix)) {
    // The handler captures `this`. `server_` is the last member, so it is built after, and
    // destroyed before, everything the handler touches.
    server_.SetHandler([this](const RecordedHttpRequest& received) { return Answer(received); });
}

std::string FakeServiceApi::BaseUrl() const {
    return server_.Url("/" + prefix_);
}

std::string FakeServiceApi::Url(std::string_view pathAndQuery) const {
    return BaseUrl() + "/" + std::string(pathAndQuery);
}

FakeServiceApi::ModelAccess FakeServiceApi::Model() {
    // The returned object keeps `lock_` locked for its whole life. Every request waits until it is
    // dropped.
    return ModelAccess(lock_, model_);
}

std::vector<FakeServiceRequest> FakeServiceApi::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void FakeServiceApi::ClearRequests() {
    std::lock_guard guard(lock_);
    requests_.clear();
}

void FakeServiceApi::Fail(const std::string& endpoint, FakeFailure failure) {
    std::lock_guard guard(lock_);
    failures_[endpoint].push_back(std::move(failure));
}

void FakeServiceApi::ClearFailures(const std::string& endpoint) {
    std::lock_guard guard(lock_);
    // The "*" queue is dropped only by a full clear or by ClearFailures("*").
    if (endpoint.empty()) {
        failures_.clear();
    } else {
        failures_.erase(endpoint);
    }
}

void FakeServiceApi::ChangeModelBefore(const std::string& endpoint,
                                       std::function<void(FakeModel&)> change) {
    std::lock_guard guard(lock_);
    // An empty endpoint is the one an unrouted request gets in Route, so a change queued under ""
    // runs before the next request that no route takes.
    changes_[endpoint].push_back(std::move(change));
}

void FakeServiceApi::RequireBasicSignIn(const std::string& user, const std::string& password) {
    std::lock_guard guard(lock_);
    // The expected header is kept as one exact string. Answer compares it byte for byte, so a
    // different spelling of the scheme or of the encoding is refused.
    authorization_ = "Basic " + Base64(user + ":" + password);
}

void FakeServiceApi::RequireNoSignIn() {
    std::lock_guard guard(lock_);
    authorization_.clear();
}

int FakeServiceApi::RefusedSignIns() const {
    std::lock_guard guard(lock_);
    return refusedSignIns_;
}

void FakeServiceApi::SetRequestHook(FakeRequestHook hook) {
    std::lock_guard guard(lock_);
    hook_ = std::move(hook);
}

ScriptedHttpReply FakeServiceApi::Answer(const RecordedHttpRequest& received) {
    // Decoding happens before the lock is taken. It touches no shared state, and the lock is held
    // only for checking and routing.
    FakeServiceRequest request = FakeServiceRequest::Decode(received);
    std::lock_guard guard(lock_);
    if (!authorization_.empty() && request.Header("Authorization") != authorization_) {
        // A refused request is counted but never reaches Route. It is not recorded, and it
        // consumes no queued change or failure.
        ++refusedSignIns_;
        return SignInRefused();
    }
    return Route(request);
}

ScriptedHttpReply FakeServiceApi::Route(FakeServiceRequest& request) {
    std::vector<std::string> segments = Segments(request.path);
    const std::vector<std::string> prefix = Segments(prefix_);
    // The prefix is compared segment by segment, ignoring case. A path shorter than the prefix or
    // outside it gets no route but is still recorded, under an empty endpoint.
    const bool inPrefix =
        segments.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), segments.begin(),
                   [](const auto& a, const auto& b) { return platform::EqualsAsciiNoCase(a, b); });
    const FakeRoute* route = nullptr;
    std::map<std::string, std::string> params;
    if (inPrefix) {
        segments.erase(segments.begin(), segments.begin() + static_cast<long>(prefix.size()));
        // Routes are tried in table order and the first one that matches wins. A route's `accepts`
        // can turn a request away so that a later route with the same pattern gets it.
        for (const FakeRoute& candidate : FakeServiceRoutes()) {
            if (request.method == candidate.method &&
                Matches(candidate.pattern, segments, params) &&
                (candidate.accepts == nullptr || candidate.accepts(request))) {
                route = &candidate;
                break;
            }
        }
    }
    request.endpoint = route != nullptr ? route->endpoint : "";
    // The record is a copy taken before the before hook runs, so changes the hook makes to the
    // request reach the handler but not Requests().
    requests_.push_back(request);
    if (auto queued = changes_.find(request.endpoint);
        queued != changes_.end() && !queued->second.empty()) {
        // The change is moved out and popped before it runs, so the queue is already in its next
        // state when the change executes.
        const std::function<void(FakeModel&)> change = std::move(queued->second.front());
        queued->second.pop_front();
        change(model_);
    }
    std::optional<FakeFailure> failure;
    if (hook_.before) {
        failure = hook_.before(request, model_);
    }

    // A failure from the hook takes the place of the queued ones, and it leaves them unconsumed
    // for a later request.
    if (!failure) {
        failure = TakeFailure(request.endpoint);
    }
    ScriptedHttpReply reply;
    // A failure with a status answers even when no route matched. A failure without one only
    // alters delivery, so the normal reply (a 404 when unrouted) is still made.
    if (failure && failure->status) {
        reply = FailureReply(*failure);
    } else if (route == nullptr) {
        reply =
            ErrorReply(404, "NotFound", "No service for " + request.method + " " + request.path);
    } else {
        try {
            // An exception from a handler becomes a 500 with its message, and the request is still
            // answered.
            reply = route->handler(FakeServiceCall{request, params, model_});
        } catch (const std::exception& error) {
            reply = ErrorReply(500, "FakeServiceError", error.what());
        }
    }
    // Each edit replaces every occurrence, including in failure and 404 bodies. The search resumes
    // after the inserted text, so a replacement containing `what` is not replaced again: "a" to
    // "aa" on "a" gives "aa" and then stops. An empty `what` is skipped.
    for (const auto& [what, with] : model_.replyEdits) {
        for (size_t at = reply.body.find(what); !what.empty() && at != std::string::npos;
             at = reply.body.find(what, at + with.size())) {
            reply.body.replace(at, what.size(), with);
        }
    }
    if (failure) {
        // Applied after the body edits and before the Date header, so the after hook sees the
        // finished reply.
        ApplyFailure(*failure, reply);
    }
    // As the service's web server: the time of its clock, which dates what it makes next.
    if (const std::string date = HttpDateOf(model_.UploadStamp()); !date.empty()) {
        reply.headers.emplace_back("Date", date);
    }
    if (hook_.after) {
        hook_.after(request, model_, reply);
    }
    return reply;
}

std::optional<FakeFailure> FakeServiceApi::TakeFailure(const std::string& endpoint) {
    for (const std::string& key : {endpoint, std::string("*")}) {
        const auto queued = failures_.find(key);
        // An empty endpoint, which is an unrouted request, never takes its own queue, only the "*"
        // one. The endpoint's own queue is tried before "*".
        if (queued == failures_.end() || queued->second.empty() || key.empty()) {
            continue;
        }
        FakeFailure failure = queued->second.front();
        // The returned copy keeps the count from before the decrement. With times 2, the first
        // take leaves 1 and the second pops the entry. A count of 0 or less is never decremented,
        // so that failure answers until cleared.
        if (failure.times > 0 && --queued->second.front().times == 0) {
            queued->second.pop_front();
        }
        return failure;
    }
    return std::nullopt;
}

}  // namespace fakeservice
