/*
 * Runs scripted events against the fake's requests through a request hook: Hook hands over two
 * lambdas that call Before and After for each request. Before numbers the request, applies the
 * page cap by rewriting its "pageSize", then, under lock_, takes the first matching one-shot event
 * and copies the matching repeating ones. After does the same for its phase, applying the one-shot
 * event's action, edit and failure before the repeaters run. Take moves a fired one-shot event out
 * of events_ into the fired_ record with its request number, while repeating events stay pending.
 * Restart clears the count, cap, events and record together.
 */
#include "fakeservice/FakeServiceSchedule.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/net/HttpText.h"

namespace fakeservice {
namespace {

// The page size of a search with no "pageSize": the fake's own default.
constexpr std::int64_t kDefaultPageSize = 100;

}  // namespace

// A GET with "q" but neither "pageSize" nor "start" is not a paged search, so the cap leaves it
// alone.
bool IsPagedSearch(const FakeServiceRequest& request) {
    return request.method == "GET" && request.HasQuery("q") &&
           (request.HasQuery("pageSize") || request.HasQuery("start"));
}

void FakeServiceSchedule::Restart() {
    std::lock_guard guard(lock_);
    count_ = 0;
    pageCap_.reset();
    events_.clear();
    fired_.clear();
}

void FakeServiceSchedule::Add(Event event) {
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
}

void FakeServiceSchedule::SetPageCap(std::optional<int> cap) {
    std::lock_guard guard(lock_);
    pageCap_ = cap;
}

std::int64_t FakeServiceSchedule::Count() const {
    std::lock_guard guard(lock_);
    return count_;
}

std::size_t FakeServiceSchedule::Pending() const {
    std::lock_guard guard(lock_);
    return events_.size();
}

std::vector<std::string> FakeServiceSchedule::PendingLabels() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> labels;
    for (const Event& event : events_) {
        labels.push_back(event.label);
    }
    return labels;
}

std::vector<FakeServiceSchedule::Fired> FakeServiceSchedule::FiredEvents() const {
    std::lock_guard guard(lock_);
    return fired_;
}

FakeRequestHook FakeServiceSchedule::Hook() {
    return {
        .before = [this](FakeServiceRequest& request,
                         FakeModel& model) { return Before(request, model); },
        .after = [this](const FakeServiceRequest& request, FakeModel& model,
                        ScriptedHttpReply& reply) { After(request, model, reply); },
    };
}

std::optional<FakeFailure> FakeServiceSchedule::Before(FakeServiceRequest& request,
                                                       FakeModel& model) {
    std::optional<Event> event;
    std::vector<Event> watching;
    {
        std::lock_guard guard(lock_);
        ++count_;
        // Example with a cap of 25: pageSize=200 becomes 25, pageSize=10 stays 10, and a request
        // with only start=1 is read with kDefaultPageSize (100) and gets 25. Every "pageSize"
        // entry, in any letter case, is erased before the one capped value is appended, so the
        // handler sees a single value.
        if (pageCap_ && IsPagedSearch(request)) {
            const std::int64_t asked = request.PositiveQuery("pageSize", kDefaultPageSize);
            const std::string capped = std::to_string(std::min<std::int64_t>(asked, *pageCap_));
            std::erase_if(request.query, [](const auto& pair) {
                return platform::EqualsAsciiNoCase(pair.first, "pageSize");
            });
            request.query.emplace_back("pageSize", capped);
        }
        // count_ was raised first, so Fires compares fromRequest against this request's own
        // number, counted from 1 after a restart.
        event = Take(Phase::Before, request, model);
        watching = Repeating(Phase::Before, request, model);
    }
    // Actions run after lock_ is released, so an action may call Add, SetPageCap or the readers
    // without blocking on the same mutex; the events are copies taken under the lock and stay
    // valid if the list changes meanwhile.
    if (event && event->action) {
        event->action(request, model);
    }
    for (const Event& watcher : watching) {
        if (watcher.action) {
            watcher.action(request, model);
        }
    }
    // Only the one-shot event's failure goes back to the fake; a repeating event's failure is
    // never read.
    return event ? event->failure : std::nullopt;
}

void FakeServiceSchedule::After(const FakeServiceRequest& request, FakeModel& model,
                                ScriptedHttpReply& reply) {
    std::optional<Event> event;
    std::vector<Event> watching;
    {
        std::lock_guard guard(lock_);
        // count_ is not raised here: the After phase matches events against the number Before gave
        // this request.
        event = Take(Phase::After, request, model);
        watching = Repeating(Phase::After, request, model);
    }
    if (event) {
        if (event->action) {
            event->action(request, model);
        }
        if (event->edit) {
            event->edit(request, model, reply);
        }
        if (event->failure) {
            // A failure with a status replaces the reply outright, discarding any edit just made;
            // ApplyFailure then applies the failure to whichever reply stands.
            if (event->failure->status) {
                reply = FailureReply(*event->failure);
            }
            ApplyFailure(*event->failure, reply);
        }
    }
    // Repeaters run last, so they see the reply as the one-shot event and its failure left it.
    for (const Event& watcher : watching) {
        if (watcher.action) {
            watcher.action(request, model);
        }
        if (watcher.edit) {
            watcher.edit(request, model, reply);
        }
    }
}

std::optional<FakeServiceSchedule::Event> FakeServiceSchedule::Take(
    Phase phase, const FakeServiceRequest& request, const FakeModel& model) {
    // The search runs in the order events were added, so when several one-shot events match, only
    // the earliest added fires on this request and the others wait for a later one.
    const auto fires = std::find_if(events_.begin(), events_.end(), [&](const Event& event) {
        return !event.repeats && Fires(event, phase, request, model);
    });
    if (fires == events_.end()) {
        return std::nullopt;
    }
    // The event is moved out before erase destroys its slot; Record then reads the moved-to copy.
    Event event = std::move(*fires);
    events_.erase(fires);
    Record(event, request);
    return event;
}

std::vector<FakeServiceSchedule::Event> FakeServiceSchedule::Repeating(
    Phase phase, const FakeServiceRequest& request, const FakeModel& model) {
    std::vector<Event> watching;
    // Repeaters are copied, not removed, so they stay in events_ and keep showing in Pending and
    // PendingLabels.
    for (const Event& event : events_) {
        if (event.repeats && Fires(event, phase, request, model)) {
            watching.push_back(event);
        }
    }
    return watching;
}

bool FakeServiceSchedule::Fires(const Event& event, Phase phase, const FakeServiceRequest& request,
                                const FakeModel& model) const {
    // Example: fromRequest 3 can fire on request 3 or any later request it matches, never on 1 or
    // 2; a null matches accepts every request.
    return event.phase == phase && event.fromRequest <= count_ &&
           (!event.matches || event.matches(request, model));
}

void FakeServiceSchedule::Record(const Event& event, const FakeServiceRequest& request) {
    // Only Take calls Record, so repeating events never appear among the fired ones.
    fired_.push_back({.label = event.label,
                      .request = count_,
                      .method = request.method,
                      .path = request.path,
                      .endpoint = request.endpoint});
}

}  // namespace fakeservice
