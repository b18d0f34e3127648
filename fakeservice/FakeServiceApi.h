#pragma once
// A fake HPRM ServiceAPI on the loopback server, for tests and the stand-in host: it answers
// from an in-memory repository (FakeModel), records every request as a server decodes it, and
// fails chosen endpoints on demand. Base URL: "http://127.0.0.1:<port>/<prefix>".
//
// Endpoints are routes (FakeServiceRoutes.h): a name, a method, a path pattern below the
// prefix and a handler. A request that no route takes, or outside the prefix, is answered 404
// with an HPRM error body. The server answers on its own threads; the model, the record and
// the failures share one lock, held while a handler runs.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "fakeservice/FakeServiceRequest.h"
#include "fakeservice/LoopbackHttpServer.h"

namespace fakeservice {

// How an endpoint fails the requests it is given.
struct FakeFailure {
    // The status to answer, with `body` and `contentType`; unset: the endpoint's own reply,
    // with the delay, Retry-After and ending below applied to it.
    std::optional<int> status{};
    std::string body{};
    std::string contentType{};  // empty: no Content-Type header
    std::chrono::milliseconds delay{0};
    std::optional<int> retryAfterSeconds{};  // a "Retry-After" header
    ScriptedHttpReply::Ending ending = ScriptedHttpReply::Ending::Complete;
    // How many requests it answers; 0: every one until cleared.
    int times = 1;
};

// A proxy's page in place of the service's answer: an HTML body with `status` (any status, a
// 200 too), for whatever request it is given to (FakeServiceApi::Fail, a schedule's event).
FakeFailure ProxyPage(int status, int times = 1);

// A failure's own reply, when it has a status.
ScriptedHttpReply FailureReply(const FakeFailure& failure);
// `reply` as `failure` delivers it: its delay, Retry-After and ending.
void ApplyFailure(const FakeFailure& failure, ScriptedHttpReply& reply);

// Sees every request with the fake's lock held: `before` once it is recorded, ahead of its
// route's handler (it may change the request the handler sees, or the model, or answer a failure
// that the queued ones give way to), `after` once its reply is made (it may change the model or
// the reply). Either may be empty.
struct FakeRequestHook {
    std::function<std::optional<FakeFailure>(FakeServiceRequest&, FakeModel&)> before{};
    std::function<void(const FakeServiceRequest&, FakeModel&, ScriptedHttpReply&)> after{};
};

class FakeServiceApi {
public:
    // The model with the lock held; let it go before the filter sends a request.
    class ModelAccess {
    public:
        FakeModel& operator*() const { return model_; }
        FakeModel* operator->() const { return &model_; }

    private:
        friend class FakeServiceApi;
        ModelAccess(std::mutex& lock, FakeModel& model) : lock_(lock), model_(model) {}
        std::unique_lock<std::mutex> lock_;
        FakeModel& model_;
    };

    // `prefix`: the path of the service, one or more segments ("HPRMServiceAPI", "a/b").
    explicit FakeServiceApi(std::string prefix = "HPRMServiceAPI");
    FakeServiceApi(const FakeServiceApi&) = delete;
    FakeServiceApi& operator=(const FakeServiceApi&) = delete;

    // "http://127.0.0.1:<port>/<prefix>", without a trailing "/".
    std::string BaseUrl() const;
    // BaseUrl() + "/" + `pathAndQuery`.
    std::string Url(std::string_view pathAndQuery) const;

    ModelAccess Model();

    std::vector<FakeServiceRequest> Requests() const;
    void ClearRequests();

    // Queues a failure of the route named `endpoint` ("*": of every request); queued failures
    // of one endpoint answer in turn.
    void Fail(const std::string& endpoint, FakeFailure failure);
    // Drops the failures of `endpoint`, or of every endpoint when empty.
    void ClearFailures(const std::string& endpoint = "");
    // Queues a change of the model, as a user of the server makes it between two requests:
    // it runs once, with the lock held, just before the next request of the route named
    // `endpoint` is answered. Queued changes of one endpoint run in turn, one per request.
    void ChangeModelBefore(const std::string& endpoint, std::function<void(FakeModel&)> change);
    // Replaces the request hook (an empty one: none).
    void SetRequestHook(FakeRequestHook hook);
    // Asks every request to sign in with Basic as `user` with `password` (UTF-8, as sent): one
    // without that "Authorization" is answered 401 with a Basic challenge, and is neither
    // recorded nor routed. An empty user and password are a sign-in too (":").
    void RequireBasicSignIn(const std::string& user, const std::string& password);
    // Asks for no sign-in, as at first.
    void RequireNoSignIn();
    // How many requests were answered 401 for their sign-in.
    int RefusedSignIns() const;

    LoopbackHttpServer& Server() { return server_; }

private:
    ScriptedHttpReply Answer(const RecordedHttpRequest& received);
    ScriptedHttpReply Route(FakeServiceRequest& request);
    // The failure that answers a request of `endpoint`, if any (with the lock held).
    std::optional<FakeFailure> TakeFailure(const std::string& endpoint);

    std::string prefix_;
    mutable std::mutex lock_;
    FakeModel model_;
    std::vector<FakeServiceRequest> requests_;
    std::map<std::string, std::deque<FakeFailure>> failures_;
    std::map<std::string, std::deque<std::function<void(FakeModel&)>>> changes_;
    FakeRequestHook hook_;
    std::string authorization_;  // the "Authorization" asked for; empty: none
    int refusedSignIns_ = 0;
    LoopbackHttpServer server_;  // last: stops before the rest goes
};

}  // namespace fakeservice
