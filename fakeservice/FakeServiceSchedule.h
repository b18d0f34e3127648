#pragma once
// What happens to the fake's requests by their number, for tests that script a whole run: from
// the moment it is (re)started the schedule counts requests from 1, and an event fires on the
// first request from its number on that it matches: a failure answers in place of the endpoint
// or replaces its reply, the reply is edited, the model changes, or an action runs (a kill of
// the client, say). At most one event fires per request and phase, the one added first; the
// schedule keeps which fired, and on what, by their labels. A page cap, while set, makes
// every paged search answer at most that many results per page, as a service with a lower
// maximum page size does (the handler sees the capped "pageSize"; the recorded request keeps
// what the client sent).
//
// Install it with FakeServiceApi::SetRequestHook(schedule.Hook()); it has its own lock, so that
// a test may change it while the fake answers.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceApi.h"

namespace fakeservice {

class FakeServiceSchedule {
public:
    enum class Phase {
        Before,  // ahead of the endpoint: a failure with a status answers in its place
        After,   // once the endpoint has answered (and acted): a failure with a status replaces
                 // its reply, the rest of a failure (delay, ending) applies to it
    };

    struct Event {
        std::int64_t fromRequest = 1;
        Phase phase = Phase::Before;
        // Null: every request matches.
        std::function<bool(const FakeServiceRequest&, const FakeModel&)> matches{};
        std::optional<FakeFailure> failure{};
        // Runs when the event fires, with the fake's lock held.
        std::function<void(const FakeServiceRequest&, FakeModel&)> action{};
        // After only: sees, and may change, the endpoint's reply when the event fires (before
        // `failure` applies), with the fake's lock held.
        std::function<void(const FakeServiceRequest&, FakeModel&, ScriptedHttpReply&)> edit{};
        // Fires on every request it matches, not once, after the one event of its phase that
        // does not repeat (and so sees the reply as that one left it); it neither answers in
        // place of the endpoint nor keeps another from firing. Its failure is not used.
        bool repeats = false;
        // What the event is, for the record of those that fired; may be empty.
        std::string label{};
    };

    // An event that fired: its label, and the request it fired on.
    struct Fired {
        std::string label;
        std::int64_t request = 0;  // its number since the restart
        std::string method;
        std::string path;
        std::string endpoint;
    };

    // Drops every event and the cap, and counts from 1 again.
    void Restart();
    void Add(Event event);
    // Caps every page from now on; nullopt: no cap.
    void SetPageCap(std::optional<int> cap);
    // The requests counted since the last restart.
    std::int64_t Count() const;
    // The events that have not fired yet.
    std::size_t Pending() const;
    // The labels of the events that have not fired yet, in the order added.
    std::vector<std::string> PendingLabels() const;
    // The events that fired since the last restart, in turn.
    std::vector<Fired> FiredEvents() const;

    FakeRequestHook Hook();

private:
    std::optional<FakeFailure> Before(FakeServiceRequest& request, FakeModel& model);
    void After(const FakeServiceRequest& request, FakeModel& model, ScriptedHttpReply& reply);
    // The first pending event of `phase` that fires on the current request, taken out.
    std::optional<Event> Take(Phase phase, const FakeServiceRequest& request,
                              const FakeModel& model);
    // The repeating events of `phase` that fire on the current request.
    std::vector<Event> Repeating(Phase phase, const FakeServiceRequest& request,
                                 const FakeModel& model);
    bool Fires(const Event& event, Phase phase, const FakeServiceRequest& request,
               const FakeModel& model) const;
    void Record(const Event& event, const FakeServiceRequest& request);

    mutable std::mutex lock_;
    std::int64_t count_ = 0;
    std::optional<int> pageCap_{};
    std::vector<Event> events_;
    std::vector<Fired> fired_;
};

// True for a search that the service answers in pages ("pageSize" and "start").
bool IsPagedSearch(const FakeServiceRequest& request);

}  // namespace fakeservice
