#include "torture/ScenarioFaults.h"

#include "fakeservice/FakeServiceReplies.h"

namespace torture {
namespace {

using testsupport::FakeFailure;
using testsupport::FakeServiceSchedule;
using Phase = FakeServiceSchedule::Phase;

constexpr std::chrono::milliseconds kGatewayWait{200};

FakeFailure ErrorFailure(int status, const std::string& message) {
    return FakeFailure{
        .status = status,
        .body = testsupport::JsonText(testsupport::JsonError("ApplicationException", message)),
        .contentType = "application/json; charset=utf-8",
    };
}

void Add(FakeServiceSchedule& schedule, std::int64_t at, Phase phase, FakeFailure failure) {
    schedule.Add({.fromRequest = at, .phase = phase, .failure = std::move(failure)});
}

// A failure once the service answered: on any request when replies to changes may be lost,
// else on the next read.
void AddAfter(FakeServiceSchedule& schedule, std::int64_t at, bool changes, FakeFailure failure) {
    FakeServiceSchedule::Event event{
        .fromRequest = at, .phase = Phase::After, .failure = std::move(failure)};
    if (!changes) {
        event.matches = [](const testsupport::FakeServiceRequest& request,
                           const testsupport::FakeModel&) { return request.method == "GET"; };
    }
    schedule.Add(std::move(event));
}

}  // namespace

bool IsServerFault(Kind kind) {
    switch (kind) {
        case Kind::Busy:
        case Kind::BusySlow:
        case Kind::ServerError:
        case Kind::Timeout:
        case Kind::CutShort:
        case Kind::PageCap:
            return true;
        default:
            return false;
    }
}

void ScheduleFaults(FakeServiceSchedule& schedule, const KindSet& kinds, ScenarioRandom& random,
                    std::int64_t expectedRequests, std::vector<std::string>& story) {
    std::vector<Kind> faults;
    for (const Kind kind : AllKinds()) {
        if (Has(kinds, kind) && IsServerFault(kind)) {
            faults.push_back(kind);
        }
    }
    if (faults.empty()) {
        return;
    }
    const bool lostReplies = Has(kinds, Kind::LostReply);
    for (auto count = random.Between(1, 3); count > 0; --count) {
        const Kind kind = random.Pick(faults);
        const std::int64_t at = random.Between(1, std::max<std::int64_t>(expectedRequests, 1));
        const std::string where = " at request " + std::to_string(at);
        switch (kind) {
            case Kind::Busy: {
                FakeFailure busy = ErrorFailure(503, "Service unavailable");
                busy.retryAfterSeconds = 1;
                const auto times = random.Between(1, 4);
                for (auto i = times; i > 0; --i) {
                    Add(schedule, at, Phase::Before, busy);
                }
                const bool giveUp = times == 4 && random.Chance(50);
                if (giveUp) {
                    Add(schedule, at, Phase::Before, ErrorFailure(503, "Service unavailable"));
                }
                story.push_back("fault: 503 (Retry-After 1 s) x" + std::to_string(times) +
                                (giveUp ? ", then one without Retry-After" : "") + where);
                break;
            }
            case Kind::BusySlow:
                Add(schedule, at, Phase::Before, ErrorFailure(503, "Service unavailable"));
                story.push_back("fault: 503 without Retry-After" + where);
                break;
            case Kind::ServerError:
                Add(schedule, at, Phase::Before, ErrorFailure(500, "An unexpected error"));
                story.push_back("fault: 500" + where);
                break;
            case Kind::Timeout: {
                FakeFailure timeout{.status = 504, .body = "Gateway Timeout"};
                const auto variant = random.Below(3);
                if (variant == 2) {
                    timeout.ending = testsupport::ScriptedHttpReply::Ending::Reset;
                } else {
                    timeout.delay = kGatewayWait;
                }
                if (variant == 1) {
                    AddAfter(schedule, at, lostReplies, timeout);
                } else {
                    Add(schedule, at, Phase::Before, timeout);
                }
                story.push_back(std::string("fault: time-out (") +
                                (variant == 0 ? "504 before the service acted"
                                 : variant == 1
                                     ? (lostReplies ? "504 after the service acted"
                                                    : "504 after the service answered a read")
                                     : "connection reset unanswered") +
                                ")" + where);
                break;
            }
            case Kind::CutShort:
                AddAfter(
                    schedule, at, lostReplies,
                    FakeFailure{.ending = testsupport::ScriptedHttpReply::Ending::CloseMidBody});
                story.push_back(std::string("fault: reply cut short after the service ") +
                                (lostReplies ? "acted" : "answered a read") + where);
                break;
            case Kind::PageCap: {
                const auto cap = static_cast<int>(random.Between(1, 3));
                schedule.SetPageCap(cap);
                story.push_back("fault: pages capped at " + std::to_string(cap) + " results");
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace torture
