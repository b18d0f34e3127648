#pragma once
// What happens to the fake's requests by their number, for tests that script a whole run: from
// the moment it is (re)started the schedule counts requests from 1, and an event fires on the
// first request from its number on that it matches: a failure answers in place of the endpoint
// or replaces its reply, the model changes, or an action runs (a kill of the client, say). At
// most one event fires per request and phase, the one added first. A page cap, while set, makes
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
#include <vector>

#include "fakeservice/FakeServiceApi.h"

namespace testsupport {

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

    FakeRequestHook Hook();

private:
    std::optional<FakeFailure> Before(FakeServiceRequest& request, FakeModel& model);
    void After(const FakeServiceRequest& request, FakeModel& model, ScriptedHttpReply& reply);
    // The first pending event of `phase` that fires on the current request, taken out.
    std::optional<Event> Take(Phase phase, const FakeServiceRequest& request,
                              const FakeModel& model);

    mutable std::mutex lock_;
    std::int64_t count_ = 0;
    std::optional<int> pageCap_{};
    std::vector<Event> events_;
};

// True for a search that the service answers in pages ("pageSize" and "start").
bool IsPagedSearch(const FakeServiceRequest& request);

}  // namespace testsupport
