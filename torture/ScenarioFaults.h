#pragma once
// The faults of the server that a pass meets, each at a request the seed chooses: busy replies
// (503 with a Retry-After of one second, up to five in a row, the fifth then without one, so
// that the filter gives up; or one 503 without Retry-After, whose back-off the scenario's
// settings shorten), a 500 with the service's error body, a time-out (a gateway's 504 after
// a delay, before or after the service acted, or the connection reset unanswered), a reply cut
// short after the service acted, and a page cap. Replies lost after the service acted hit the
// changes (uploads, deletions, check-ins and outs) as often as the reads. Guard faults hit
// what guards data, the reads that prove a record gone and the deletions, with what proves
// nothing (401, 403, a proxy's HTML 404, 429, a reset); search lag leaves a present record out
// of one listing page.
//
// Each event carries a label that begins with its kind's name ("500: ..."), so that the story
// tells which fired, and a replay which conditions a seed still reaches.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceSchedule.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioRandom.h"

namespace torture {

// Schedules up to three faults of `kinds` within the first `expectedRequests` requests; a line
// for the page cap into `story` (the events tell of themselves when they fire).
void ScheduleFaults(fakeservice::FakeServiceSchedule& schedule, const KindSet& kinds,
                    ScenarioRandom& random, std::int64_t expectedRequests,
                    std::vector<std::string>& story);

// Faults aimed at what guards data, each in a share of the passes: guard faults at the first
// reads that could prove a record gone, or at a deletion; search lag at a listing page (not
// under `incrementalListing`: an incremental listing does not list again a record a lagging
// search left out, it waits for the next full listing), with guard-aim from the pass's start
// when guard faults hit those reads, so that one may be about a record that is there, and
// guard faults at a deletion half the time when `deletionsToSend`; with guard-aim, a 401, a
// proxy's page or a reset at the read that could prove gone the record a lagging search left
// out (a record that is there); a reply lost after the
// service took the first change of the pass, where that is a new record's upload, with
// `onLostRecord` called on the record it made (with the fake's lock held) before the reply goes.
using LostRecordAction = std::function<void(std::int64_t uri, fakeservice::FakeModel& model)>;
void ScheduleAimedFaults(fakeservice::FakeServiceSchedule& schedule, const KindSet& kinds,
                         ScenarioRandom& random, std::int64_t expectedRequests,
                         bool incrementalListing, bool deletionsToSend,
                         const LostRecordAction& onLostRecord);

// The service's JSON error with a status of `kind` (ErrorAfterWrite: 500 or 502;
// BusyAfterWrite: 503) in place of its answer once it acted on the first write of the pass (a
// record made, a revision taken, a record deleted); or, alike, before it made the record of the
// first new upload. With `newFiles` (the pass has files to send as new), the error after it
// acted takes the first new record's upload half the time.
void ScheduleErrorAfterWrite(fakeservice::FakeServiceSchedule& schedule, Kind kind,
                             ScenarioRandom& random, bool newFiles = false);

// A refused deletion's answer other than the service's own 500, from `random`: a 400 or a 403
// with the service's error, or a proxy's 502 page; what it is into `what`.
fakeservice::FakeFailure RefusedDeletionAnswer(ScenarioRandom& random, std::string& what);

// Answers the deletions of record `uri` with `failure` (up to three in the pass) while
// `refused` holds for it: the service refuses to delete it.
void ScheduleRefusedDeletionAnswer(
    fakeservice::FakeServiceSchedule& schedule, std::int64_t uri,
    const fakeservice::FakeFailure& failure, const std::string& what,
    std::function<bool(const fakeservice::FakeModel&, std::int64_t)> refused);

// The document store failing for the pass: every upload that makes a record answered with the
// service's 500 once it made it (the record goes into `made`), and every read about a record of
// `made` answered with its 500. `made` is read and changed with the fake's lock held.
void ScheduleStoreOutage(fakeservice::FakeServiceSchedule& schedule,
                         const std::shared_ptr<std::set<std::int64_t>>& made);

// The fault kinds that ScheduleFaults draws from.
bool IsServerFault(Kind kind);

// A change sent to the service (a post: an upload, a deletion, a check-in or out, an update).
bool IsChange(const fakeservice::FakeServiceRequest& request);
// An upload: a new document or a revision.
bool IsUpload(const fakeservice::FakeServiceRequest& request);
// An upload of a new document (one that names no record).
bool IsNewUpload(const fakeservice::FakeServiceRequest& request);
// The record whose document a change upload sends; none for any other request.
std::optional<std::int64_t> ChangedRecordOf(const fakeservice::FakeServiceRequest& request);
// A read that can prove a record or classification gone.
bool IsProofRead(const fakeservice::FakeServiceRequest& request);
// The uri of the object a proof read asks about; 0 when none.
std::int64_t ProofReadUri(const fakeservice::FakeServiceRequest& request);
// A deletion sent to the service.
bool IsDeletion(const fakeservice::FakeServiceRequest& request);
// The record a request's path names ("/Record/<uri>..."); 0 when none.
std::int64_t RecordOfRequest(const fakeservice::FakeServiceRequest& request);
// A page of a listing of a folder's records.
bool IsListingPage(const fakeservice::FakeServiceRequest& request);

}  // namespace torture
