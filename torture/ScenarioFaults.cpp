/*
 * Turns a pass's fault kinds and seeded random draws into events on the fake service's schedule,
 * and supplies the request predicates those events match on. Each event names the request number
 * it may start from, whether it acts before or after the service handles the request, a matcher
 * over the request and model, and a failure to send, an edit of the real reply, or both.
 * ScheduleFaults scatters general server faults over random request numbers. The other Schedule
 * functions aim events at uploads, deletions and proof reads. Some events share state through
 * shared pointers, such as the record a lagging search left out.
 */
#include "torture/ScenarioFaults.h"

#include <json/json.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "fakeservice/FakeServiceForm.h"
#include "fakeservice/FakeServiceReplies.h"

namespace torture {
namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::FakeServiceSchedule;
using fakeservice::ScriptedHttpReply;
using Phase = FakeServiceSchedule::Phase;
using Matches = std::function<bool(const FakeServiceRequest&, const FakeModel&)>;

// The delay before a scripted 504 is sent, so that it arrives the way a gateway that waited would
// send it.
constexpr std::chrono::milliseconds kGatewayWait{200};

// Wraps the service's JSON error body in a failure with the given status and a JSON content type.
FakeFailure ErrorFailure(int status, const std::string& message) {
    return FakeFailure{
        .status = status,
        .body = fakeservice::JsonText(fakeservice::JsonError("ApplicationException", message)),
        .contentType = "application/json; charset=utf-8",
    };
}

// Adapts a predicate that needs only the request to the schedule's matcher, which is also handed
// the model.
Matches Only(bool (*which)(const FakeServiceRequest&)) {
    return [which](const FakeServiceRequest& request, const FakeModel&) { return which(request); };
}

bool IsRead(const FakeServiceRequest& request) {
    return request.method == "GET";
}

// Prefixes the kind's name, giving "<kind name>: what", so every label starts with the kind that
// fired.
std::string Label(Kind kind, const std::string& what) {
    return std::string(KindName(kind)) + ": " + what;
}

// A defaulted `matches` stays empty; AddAfter relies on this for an event that may hit any
// request.
void Add(FakeServiceSchedule& schedule, std::int64_t at, Phase phase, FakeFailure failure,
         std::string label, Matches matches = {}) {
    schedule.Add({.fromRequest = at,
                  .phase = phase,
                  .matches = std::move(matches),
                  .failure = std::move(failure),
                  .label = std::move(label)});
}

// A failure once the service answered: when replies to changes may be lost, on a change half
// the time and else on any request; otherwise on the next read.
void AddAfter(FakeServiceSchedule& schedule, std::int64_t at, const KindSet& kinds,
              ScenarioRandom& random, FakeFailure failure, const std::string& what) {
    // Without LostReply among the kinds, the failure lands only after a GET, so no change sent to
    // the service loses its reply through this path.
    if (!Has(kinds, Kind::LostReply)) {
        Add(schedule, at, Phase::After, std::move(failure),
            what + " after the service answered a read", Only(IsRead));
        return;
    }
    // One coin chooses between posts only and any request. The label takes LostReply's name in
    // front of `what`, which may already carry its own kind's prefix.
    const bool change = random.Chance(50);
    Add(schedule, at, Phase::After, std::move(failure),
        Label(Kind::LostReply,
              what + (change ? " after the service took a change" : " after the service acted")),
        change ? Only(IsChange) : Matches{});
}

// A run of one to four 503s, each asking for a retry after one second, all armed from the same
// request number.
void AddBusy(FakeServiceSchedule& schedule, std::int64_t at, ScenarioRandom& random) {
    FakeFailure busy = ErrorFailure(503, "Service unavailable");
    busy.retryAfterSeconds = 1;
    const auto times = random.Between(1, 4);
    for (auto i = 1; i <= times; ++i) {
        Add(schedule, at, Phase::Before, busy,
            Label(Kind::Busy,
                  "Retry-After 1 s, " + std::to_string(i) + " of " + std::to_string(times)));
    }
    // Only after a full run of four, and then half the time, a fifth 503 follows without
    // Retry-After; e.g. times = 4 with the coin won gives five busy events.
    if (times == 4 && random.Chance(50)) {
        Add(schedule, at, Phase::Before, ErrorFailure(503, "Service unavailable"),
            Label(Kind::Busy, "the fifth, without Retry-After"));
    }
}

void AddTimeout(FakeServiceSchedule& schedule, std::int64_t at, const KindSet& kinds,
                ScenarioRandom& random) {
    FakeFailure timeout{.status = 504, .body = "Gateway Timeout"};
    // Three shapes: 2 resets the connection before the service acts, 1 sends a delayed 504 after
    // it answered (placed through AddAfter), and 0 sends a delayed 504 before it acts.
    const auto variant = random.Below(3);
    if (variant == 2) {
        timeout.ending = ScriptedHttpReply::Ending::Reset;
        Add(schedule, at, Phase::Before, timeout,
            Label(Kind::Timeout, "connection reset unanswered"));
    } else if (variant == 1) {
        timeout.delay = kGatewayWait;
        AddAfter(schedule, at, kinds, random, timeout, Label(Kind::Timeout, "504"));
    } else {
        timeout.delay = kGatewayWait;
        Add(schedule, at, Phase::Before, timeout,
            Label(Kind::Timeout, "504 before the service acted"));
    }
}

// An answer that proves nothing about a record, the `which`-th of six (401, 403, a proxy's
// HTML 404, 429, 500, a reset); what it is into `what`.
FakeFailure ProvesNothing(std::uint64_t which, const KindSet& kinds, ScenarioRandom& random,
                          std::string& what) {
    FakeFailure failure;
    // Index 2 falls back to a 403 when Proxy404 is not among the kinds, and any index above 4
    // gives the reset.
    switch (which) {
        case 0:
            failure = ErrorFailure(401, "Unauthorized");
            what = "401";
            break;
        case 1:
            failure = ErrorFailure(403, "Forbidden");
            what = "403";
            break;
        case 2:
            if (!Has(kinds, Kind::Proxy404)) {
                failure = ErrorFailure(403, "Forbidden");
                what = "403";
                break;
            }
            failure = FakeFailure{
                .status = 404,
                .body =
                    "<html><head><title>404 Not Found</title></head><body>"
                    "<h1>Not Found</h1><p>The proxy found no such page.</p></body></html>",
                .contentType = "text/html"};
            what = "a proxy's HTML 404";
            break;
        case 3:
            failure = ErrorFailure(429, "Too many requests");
            // Half of the 429s carry a one-second Retry-After; this is the only case that draws
            // again from `random`.
            if (random.Chance(50)) {
                failure.retryAfterSeconds = 1;
            }
            what = "429";
            break;
        case 4:
            failure = ErrorFailure(500, "An unexpected error");
            what = "500";
            break;
        default:
            failure = FakeFailure{.status = 504,
                                  .body = "Gateway Timeout",
                                  .ending = ScriptedHttpReply::Ending::Reset};
            what = "connection reset";
            break;
    }
    return failure;
}

// What proves nothing about a record, at the first reads that could prove one gone (a proxy
// or gateway answers them all alike), or at a deletion; true for the reads.
bool AddGuardFault(FakeServiceSchedule& schedule, const KindSet& kinds, ScenarioRandom& random,
                   bool deletionsToSend) {
    // Three passes in four aim at the proof reads. With deletions to send and GuardAim set, half
    // of those move to a deletion instead, so the reads are hit 0.75 × 0.5 = 37.5% of the time.
    bool proof = random.Chance(75);
    if (proof && deletionsToSend && Has(kinds, Kind::GuardAim) && random.Chance(50)) {
        proof = false;
    }
    std::string what;
    // One failure is drawn and reused: three copies for the proof reads, or a single one for the
    // deletion.
    const FakeFailure failure = ProvesNothing(random.Below(6), kinds, random, what);
    for (int i = 0; i < (proof ? 3 : 1); ++i) {
        Add(schedule, 1, Phase::Before, failure,
            Label(Kind::GuardFaults,
                  what + (proof ? " at a read that could prove a record gone" : " at a deletion")),
            Only(proof ? IsProofRead : IsDeletion));
    }
    return proof;
}

// The record a new record's upload `request` made, from its `reply`; 0 when it made none.
std::int64_t NewRecordOf(const FakeServiceRequest& request, const ScriptedHttpReply& reply) {
    Json::Value answer;
    // Only a 200 to a new upload whose body parses, with a non-empty Results array and an integral
    // Uri in its first element, yields a record; anything else gives 0, which callers treat as
    // none.
    if (reply.status != 200 || !IsNewUpload(request) || !Json::Reader().parse(reply.body, answer) ||
        !answer["Results"].isArray() || answer["Results"].empty() ||
        !answer["Results"][0]["Uri"].isIntegral()) {
        return 0;
    }
    return answer["Results"][0]["Uri"].asInt64();
}

// The record a lagging search left out of a page, once it did (0 before).
using LeftOut = std::shared_ptr<std::atomic<std::int64_t>>;

// A listing page that leaves out one record that is there, as a search index that lags; the
// record into `leftOut`.
void AddSearchLag(FakeServiceSchedule& schedule, std::int64_t at, ScenarioRandom& random,
                  const LeftOut& leftOut) {
    // The pick is drawn once, when the event is scheduled, so the seed alone fixes which position
    // on the page is left out.
    const std::uint64_t pick = random.Next();
    schedule.Add(
        {.fromRequest = at,
         .phase = Phase::After,
         .matches = [](const FakeServiceRequest& request,
                       const FakeModel&) { return IsListingPage(request); },
         .edit =
             [pick, leftOut](const FakeServiceRequest&, FakeModel&, ScriptedHttpReply& reply) {
                 Json::Value page;
                 Json::Reader reader;
                 if (reply.status != 200 || !reader.parse(reply.body, page) ||
                     !page["Results"].isArray() || page["Results"].empty()) {
                     return;
                 }
                 Json::Value kept(Json::arrayValue);
                 // The left-out position is pick modulo the page size; e.g. pick 17 on a page of 5
                 // results leaves out index 2.
                 const Json::ArrayIndex left =
                     static_cast<Json::ArrayIndex>(pick % page["Results"].size());
                 for (Json::ArrayIndex i = 0; i < page["Results"].size(); ++i) {
                     if (i != left) {
                         kept.append(page["Results"][i]);
                     }
                 }
                 // A Uri that is not an integer still drops the entry from the page but leaves
                 // leftOut as it was, at 0 if it was never set.
                 if (const Json::Value& uri = page["Results"][left]["Uri"]; uri.isIntegral()) {
                     *leftOut = uri.asInt64();
                 }
                 page["Results"] = kept;
                 // TotalResults is set to the shortened count, so the page's total agrees with its
                 // Results.
                 page["TotalResults"] = kept.size();
                 reply.body = fakeservice::JsonText(page);
             },
         .label = Label(Kind::SearchLag, "a listing page left out a record that is there")});
}

// What proves nothing (a 401, a proxy's page, a reset; drawn from `random`) at the read that
// could prove gone the record a lagging search left out: the record is there.
void AddGuardFaultAtLeftOut(FakeServiceSchedule& schedule, const KindSet& kinds,
                            ScenarioRandom& random, const LeftOut& leftOut) {
    std::string what;
    // Codes 0, 2 and 5 are the 401, the proxy's 404 (a 403 without Proxy404) and the reset; 0 is
    // listed twice.
    FakeFailure failure =
        ProvesNothing(random.Pick(std::vector<std::uint64_t>{0, 0, 2, 5}), kinds, random, what);
    Add(schedule, 1, Phase::Before, std::move(failure),
        Label(Kind::GuardFaults,
              what + " at the read that could prove gone the record a lagging search left out"),
        [leftOut](const FakeServiceRequest& request, const FakeModel&) {
            // Matches nothing until the search lag has left a record out, then only proof reads of
            // that uri; leftOut is atomic because the lag's edit writes it while this matcher
            // reads it.
            return *leftOut != 0 && IsProofRead(request) && ProofReadUri(request) == *leftOut;
        });
}

}  // namespace

// Any POST counts as a change, whatever its endpoint.
bool IsChange(const FakeServiceRequest& request) {
    return request.method == "POST";
}

bool IsUpload(const FakeServiceRequest& request) {
    // An upload is a PostRecord whose body contains the filename= marker of a file part.
    return request.endpoint == "PostRecord" && request.body.find("filename=") != std::string::npos;
}

bool IsNewUpload(const FakeServiceRequest& request) {
    return IsUpload(request) && request.body.find("name=\"Uri\"") == std::string::npos;
}

std::optional<std::int64_t> ChangedRecordOf(const FakeServiceRequest& request) {
    if (!IsUpload(request) || IsNewUpload(request)) {
        return std::nullopt;
    }
    // A body that cannot be split as multipart yields no parts and so nullopt; the first part
    // named Uri that has no file name and whose value parses as a number wins.
    const auto parts = fakeservice::SplitMultipartForm(
        request.body, fakeservice::MultipartBoundaryOf(request.Header("Content-Type")));
    for (const fakeservice::FakeFormPart& part :
         parts.value_or(std::vector<fakeservice::FakeFormPart>{})) {
        std::int64_t uri = 0;
        if (part.name == "Uri" && !part.fileName &&
            std::from_chars(part.value.data(), part.value.data() + part.value.size(), uri).ec ==
                std::errc{}) {
            return uri;
        }
    }
    return std::nullopt;
}

bool IsProofRead(const FakeServiceRequest& request) {
    // ReadObject counts only when its path reaches a record or a classification.
    if (request.endpoint == "ReadObject") {
        return request.path.find("/Record/") != std::string::npos ||
               request.path.find("/Classification/") != std::string::npos;
    }
    // A search of a folder's query for one uri: whether the record is still filed there.
    return request.endpoint == "SearchRecords" && !fakeservice::IsPagedSearch(request) &&
           request.Query("q").find("uri:") != std::string::npos;
}

std::int64_t ProofReadUri(const FakeServiceRequest& request) {
    if (request.endpoint == "ReadObject") {
        // The uri is the number after the last slash, e.g. ".../Record/42" gives 42; atoll gives 0
        // when no digits follow.
        return std::atoll(request.path.c_str() + request.path.rfind('/') + 1);
    }
    const std::string query = request.Query("q");
    const std::size_t at = query.find("uri:");
    // For a search, the number after "uri:" in q (4 is the marker's length), e.g. q = "uri:42"
    // gives 42; with no marker the result is 0.
    return at == std::string::npos ? 0 : std::atoll(query.c_str() + at + 4);
}

bool IsDeletion(const FakeServiceRequest& request) {
    return request.endpoint == "DeleteRecord" || request.endpoint == "SoftDelete";
}

std::int64_t RecordOfRequest(const FakeServiceRequest& request) {
    const std::size_t at = request.path.find("/Record/");
    // 8 is the length of "/Record/", so the digits right after it are read; e.g.
    // "/Record/42/Revisions" gives 42, since atoll stops at the slash.
    return at == std::string::npos ? 0 : std::atoll(request.path.c_str() + at + 8);
}

bool IsListingPage(const FakeServiceRequest& request) {
    // Only paged searches count, which keeps the single-uri proof searches of IsProofRead out of
    // listing pages.
    return (request.endpoint == "SearchRecords" || request.endpoint == "StreamSearch") &&
           fakeservice::IsPagedSearch(request);
}

// Guard, lag, lost-reply and after-write kinds are left out; the aimed schedulers place them
// instead.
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
    // Candidates are collected in AllKinds order, so a seed picks the same kind from run to run.
    for (const Kind kind : AllKinds()) {
        if (Has(kinds, kind) && IsServerFault(kind)) {
            faults.push_back(kind);
        }
    }
    if (faults.empty()) {
        return;
    }
    // One to three draws, with repeats allowed. Each draw takes its own request number in
    // 1..expectedRequests, or 1 when none are expected.
    for (auto count = random.Between(1, 3); count > 0; --count) {
        const Kind kind = random.Pick(faults);
        const std::int64_t at = random.Between(1, std::max<std::int64_t>(expectedRequests, 1));
        switch (kind) {
            case Kind::Busy:
                AddBusy(schedule, at, random);
                break;
            case Kind::BusySlow:
                Add(schedule, at, Phase::Before, ErrorFailure(503, "Service unavailable"),
                    Label(kind, "without Retry-After"));
                break;
            case Kind::ServerError:
                Add(schedule, at, Phase::Before, ErrorFailure(500, "An unexpected error"),
                    Label(kind, "before the service acted"));
                break;
            case Kind::Timeout:
                AddTimeout(schedule, at, kinds, random);
                break;
            case Kind::CutShort:
                AddAfter(schedule, at, kinds, random,
                         FakeFailure{.ending = ScriptedHttpReply::Ending::CloseMidBody},
                         Label(Kind::CutShort, "reply cut short"));
                break;
            case Kind::PageCap: {
                // The page cap is a setting of the schedule rather than an event that fires, so
                // its line goes into story here.
                const auto cap = static_cast<int>(random.Between(1, 3));
                schedule.SetPageCap(cap);
                story.push_back("fault: pages capped at " + std::to_string(cap) +
                                " results (every page of the pass)");
                break;
            }
            default:
                break;
        }
    }
}

void ScheduleErrorAfterWrite(FakeServiceSchedule& schedule, Kind kind, ScenarioRandom& random,
                             bool newFiles) {
    // The refusal a third of the time: a new file whose upload made nothing is what a take-up
    // of another record may be wrong about. Else the first write of the pass, whatever it is
    // (its endpoint tells which), or the first new record's: a record made that the program
    // takes for not made is sent twice.
    const bool refusal = random.Chance(33);
    // BusyAfterWrite always answers with a 503; ErrorAfterWrite picks a 500 or a 502.
    const int status = kind == Kind::BusyAfterWrite ? 503 : random.Pick(std::vector<int>{500, 502});
    // The coin for `made` is thrown only when there is no refusal and the pass has new files; e.g.
    // a missed Chance(33) and a won coin put the error after the first new upload, otherwise after
    // the first change.
    const bool made = !refusal && newFiles && random.Chance(50);
    // A refusal acts Before, so the service never makes the record; the other two act After, once
    // it has acted.
    Add(schedule, 1, refusal ? Phase::Before : Phase::After,
        ErrorFailure(status, "An unexpected error"),
        Label(kind, std::to_string(status) + " with the service's error " +
                        (refusal ? "refusing a new record's upload"
                         : made  ? "after it made a new record"
                                 : "after it acted on a write")),
        Only(refusal || made ? IsNewUpload : IsChange));
}

FakeFailure RefusedDeletionAnswer(ScenarioRandom& random, std::string& what) {
    switch (random.Below(3)) {
        case 0:
            what = "400 with the service's error";
            return ErrorFailure(400, "The record cannot be deleted");
        case 1:
            what = "403 with the service's error";
            return ErrorFailure(403, "You do not have permission to delete this record");
        default:
            what = "a proxy's 502 page";
            return fakeservice::ProxyPage(502);
    }
}

void ScheduleRefusedDeletionAnswer(FakeServiceSchedule& schedule, std::int64_t uri,
                                   const FakeFailure& failure, const std::string& what,
                                   std::function<bool(const FakeModel&, std::int64_t)> refused) {
    // `refused` is asked with the model at each match, so the answers stop applying once the
    // service would accept the deletion.
    const Matches matches = [uri, refused](const FakeServiceRequest& request,
                                           const FakeModel& model) {
        return IsDeletion(request) && RecordOfRequest(request) == uri && refused(model, uri);
    };
    // Three identical events, so up to three deletions of `uri` get this answer in the pass.
    for (int i = 0; i < 3; ++i) {
        Add(schedule, 1, Phase::Before, failure,
            Label(Kind::DeleteRefusedAnswers, "the refused deletion answered with " + what),
            matches);
    }
}

void ScheduleStoreOutage(FakeServiceSchedule& schedule,
                         const std::shared_ptr<std::set<std::int64_t>>& made) {
    // Replaces the whole reply, status and body alike, with the store's 500.
    const auto failed = [](ScriptedHttpReply& reply) {
        reply = fakeservice::ErrorReply(500, "ApplicationException",
                                        "The document store is not available");
    };
    schedule.Add({.phase = Phase::After,
                  .matches = Only(IsNewUpload),
                  .edit =
                      [made, failed](const FakeServiceRequest& request, FakeModel&,
                                     ScriptedHttpReply& reply) {
                          // Only uploads that really made a record are failed and remembered; a 0
                          // from NewRecordOf leaves the reply untouched.
                          if (const std::int64_t uri = NewRecordOf(request, reply); uri != 0) {
                              made->insert(uri);
                              failed(reply);
                          }
                      },
                  .repeats = true,
                  .label = Label(Kind::StoreOutage, "500 after a new record's upload made it")});
    schedule.Add({.phase = Phase::After,
                  .matches =
                      [made](const FakeServiceRequest& request, const FakeModel&) {
                          // A read fails when its path names a remembered record, or when it is a
                          // search whose uri: query names one; ProofReadUri returns 0 when the
                          // query has no marker.
                          return IsRead(request) && (made->contains(RecordOfRequest(request)) ||
                                                     (request.endpoint == "SearchRecords" &&
                                                      made->contains(ProofReadUri(request))));
                      },
                  .edit = [failed](const FakeServiceRequest&, FakeModel&,
                                   ScriptedHttpReply& reply) { failed(reply); },
                  .repeats = true,
                  .label = Label(Kind::StoreOutage, "500 at a read of a record made since")});
}

void ScheduleAimedFaults(FakeServiceSchedule& schedule, const KindSet& kinds,
                         ScenarioRandom& random, std::int64_t expectedRequests,
                         bool incrementalListing, bool deletionsToSend,
                         const LostRecordAction& onLostRecord) {
    // Each aim draws from a fork of its own, and all four forks are taken up front in a fixed
    // order.
    ScenarioRandom guards = random.Fork();
    ScenarioRandom lags = random.Fork();
    ScenarioRandom lost = random.Fork();
    ScenarioRandom lagAim = random.Fork();
    // Short-circuit: the guards fork draws its chance only under GuardFaults, and AddGuardFault
    // runs only when that chance wins. proofGuarded is true only when the faults went to proof
    // reads.
    const bool proofGuarded = Has(kinds, Kind::GuardFaults) && guards.Chance(70) &&
                              AddGuardFault(schedule, kinds, guards, deletionsToSend);
    // Guard faults at the reads that could prove a record gone test something only when a
    // record that is there gets such a read: one a lagging search left out, from the start.
    const bool aimed = proofGuarded && Has(kinds, Kind::GuardAim);
    // An incremental listing never gets search lag. When `aimed` is set, the lag is placed
    // whatever its own coin says, and from request 1; the coin is still drawn first.
    if (!incrementalListing && Has(kinds, Kind::SearchLag) && (lags.Chance(50) || aimed)) {
        const std::int64_t at = lags.Between(1, std::max<std::int64_t>(expectedRequests, 1));
        // Shared by the lag's edit and the aimed guard fault's matcher; it starts at 0, meaning no
        // record has been left out yet.
        const auto leftOut = std::make_shared<std::atomic<std::int64_t>>(0);
        AddSearchLag(schedule, aimed ? 1 : at, lags, leftOut);
        // With guard-aim, what proves nothing at the read about the record it left out.
        if (Has(kinds, Kind::GuardFaults) && Has(kinds, Kind::GuardAim)) {
            AddGuardFaultAtLeftOut(schedule, kinds, lagAim, leftOut);
        }
    }
    // Seven passes in ten under LostReply lose one reply, either a body cut short or a delayed
    // 504, after the first upload (60% of those) or after the first change.
    if (Has(kinds, Kind::LostReply) && lost.Chance(70)) {
        const bool cut = lost.Chance(50);
        const bool upload = lost.Chance(60);
        schedule.Add(
            {.fromRequest = 1,
             .phase = Phase::After,
             .matches = Only(upload ? IsUpload : IsChange),
             .failure =
                 cut ? FakeFailure{.ending = ScriptedHttpReply::Ending::CloseMidBody}
                     : FakeFailure{.status = 504, .body = "Gateway Timeout", .delay = kGatewayWait},
             .edit =
                 [onLostRecord](const FakeServiceRequest& request, FakeModel& model,
                                ScriptedHttpReply& reply) {
                     // The callback runs inside the edit, before the reply goes out, and only for
                     // an upload that made a new record; a revision upload gives 0 from
                     // NewRecordOf and is skipped.
                     if (onLostRecord && IsUpload(request)) {
                         if (const std::int64_t uri = NewRecordOf(request, reply); uri != 0) {
                             onLostRecord(uri, model);
                         }
                     }
                 },
             .label = Label(Kind::LostReply, std::string(cut ? "reply cut short" : "504") +
                                                 " after the service took the first " +
                                                 (upload ? "upload" : "change"))});
    }
}

}  // namespace torture
