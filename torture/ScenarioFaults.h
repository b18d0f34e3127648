#pragma once
// The faults of the server that a pass meets, each at a request the seed chooses: busy replies
// (503 with a Retry-After of one second, up to five in a row, the fifth then without one, so
// that the filter gives up without its 30 s back-off; or, as its own slow kind, one 503
// without Retry-After), a 500 with the service's error body, a time-out (a gateway's 504 after
// a delay, before or after the service acted, or the connection reset unanswered), a reply cut
// short after the service acted, and a page cap.

#include <cstdint>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceSchedule.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioRandom.h"

namespace torture {

// Schedules up to three faults of `kinds` within the first `expectedRequests` requests; a line
// for each into `story`.
void ScheduleFaults(testsupport::FakeServiceSchedule& schedule, const KindSet& kinds,
                    ScenarioRandom& random, std::int64_t expectedRequests,
                    std::vector<std::string>& story);

// The fault kinds that ScheduleFaults draws from.
bool IsServerFault(Kind kind);

}  // namespace torture
