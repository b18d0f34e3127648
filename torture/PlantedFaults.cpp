/*
 * Plants known faults into a scenario's passes so that each one should trip a named invariant.
 * Each Planting pairs a PlantedFault (name, description, expected invariant) with either a tamper,
 * which adds entries to the fake service's schedule that edit the model, its replies or the
 * destination's files, or a tamperReport, which edits the pass's report. Plant copies the hooks of
 * the fault with a matching name into ScenarioOptions. PlantedFaults and FindPlantedFault expose
 * only the fault descriptions, built once from the same table, so their order is the table's.
 */
#include "torture/PlantedFaults.h"

#include <json/json.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/support/FileFixture.h"
#include "torture/HeldTree.h"
#include "torture/ScenarioFaults.h"

namespace torture {
namespace {

namespace fs = std::filesystem;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::FakeServiceSchedule;
using fakeservice::ScriptedHttpReply;
using Edit = std::function<void(const FakeServiceRequest&, FakeModel&, ScriptedHttpReply&)>;

// Watches every reply of the requests `matches` takes, for the whole pass.
void Watch(PassContext& context, bool (*matches)(const FakeServiceRequest&), Edit edit) {
    // The entry uses the After phase with repeats set, so the edit sees each reply the service has
    // already built, for every matching request of the pass and not only the first. The plain
    // function pointer is wrapped because the schedule's matcher also takes the model.
    context.schedule.Add({.phase = FakeServiceSchedule::Phase::After,
                          .matches = [matches](const FakeServiceRequest& request,
                                               const FakeModel&) { return matches(request); },
                          .edit = std::move(edit),
                          .repeats = true});
}

// Deletes here the copies of the record (a document, or a folder with what it holds) a read
// was about, when `proves` takes its reply as a proof that the record is gone: a program that
// does so on a reply that proves nothing.
void DeleteOnReply(PassContext& context, bool (*proves)(const ScriptedHttpReply&)) {
    // The destination is copied by value because the lambda stays in the schedule after this call
    // returns.
    const std::string destination = context.destination;
    Watch(context, IsProofRead,
          [destination, proves](const FakeServiceRequest& request, FakeModel&,
                                ScriptedHttpReply& reply) {
              const std::int64_t uri = ProofReadUri(request);
              // Nothing is deleted when the reply does not count as proof, or when ProofReadUri
              // gives 0 for the request.
              if (!proves(reply) || uri == 0) {
                  return;
              }
              // The held tree is read again when each reply arrives, so the paths are the ones
              // held at that moment and not at planting time.
              const HeldTree held = ReadHeldTree(destination);
              std::vector<std::string> paths = held.PathsOf(uri);
              for (const auto& [path, folder] : held.folders) {
                  // Folders whose uri matches are removed with everything under them. The empty
                  // path is skipped so the destination's top folder itself is never removed.
                  if (folder.uri == uri && !path.empty()) {
                      paths.push_back(path);
                  }
              }
              for (const std::string& path : paths) {
                  // remove_all's error_code form keeps a missing path or a failed removal from
                  // throwing inside the service's reply handling; such errors are ignored.
                  std::error_code error;
                  fs::remove_all(destination + "/" + path, error);
              }
          });
}

// A reply cut short, or a complete 503 or 504, counts as unanswered. A complete 500 does not; it
// has its own planting.
bool Lost(const ScriptedHttpReply& reply) {
    return reply.ending != ScriptedHttpReply::Ending::Complete || reply.status == 503 ||
           reply.status == 504;
}

// A program that deletes on the server a record whose copy was deleted here, though the
// record is now filed in another folder.
void DeleteMovedRecords(PassContext& context) {
    const std::string destination = context.destination;
    context.schedule.Add({.action = [destination](const FakeServiceRequest&, FakeModel& model) {
        const HeldTree held = ReadHeldTree(destination);
        for (const auto& [path, uri] : held.items) {
            const HeldObject* folder = held.Folder(FolderOf(path));
            const auto record = model.records.find(uri);
            std::error_code error;
            // Example: a record with uri 7, held at "A/x" where folder A holds uri 3, is filed
            // under container 5 on the server, and "A/x" is gone here, so it is removed.
            // symlink_status makes a dangling link count as still present. Classification folders
            // are skipped.
            if (folder != nullptr && !folder->isClassification && record != model.records.end() &&
                record->second.container != folder->uri &&
                !fs::exists(fs::symlink_status(destination + "/" + path, error))) {
                model.Remove(uri);
            }
        }
    }});
}

// A program that puts its download in place over a file edited here while it ran.
void DownloadOverEdits(PassContext& context) {
    const std::string destination = context.destination;
    // The ledger is captured by pointer, so it must outlive the pass, since the reply edit can run
    // at any point during it.
    ScenarioLedger* ledger = &context.ledger;
    Watch(
        context,
        [](const FakeServiceRequest& request) { return request.endpoint == "ReadDocument"; },
        [destination, ledger](const FakeServiceRequest& request, FakeModel& model,
                              ScriptedHttpReply&) {
            const auto record = model.records.find(RecordOfRequest(request));
            if (record == model.records.end()) {
                return;
            }
            // The ledger's lock is held while touchedHereInPass is read, because the scenario's
            // own edits here record themselves there during the pass.
            std::lock_guard guard(ledger->lock);
            // Every held path of the read record that the scenario touched during this pass is
            // overwritten with the server's document bytes.
            for (const std::string& path : ReadHeldTree(destination).PathsOf(record->first)) {
                if (ledger->touchedHereInPass.contains(path)) {
                    testsupport::WriteFileBytes(destination + "/" + path,
                                                DocumentOf(record->second));
                }
            }
        });
}

// A program that reports each file changed here only as a conflict.
void ReportFalseConflicts(PassContext& context, PassReport& report) {
    const HeldTree held = ReadHeldTree(context.destination);
    std::lock_guard guard(context.ledger.lock);
    // A changed path that is no longer held is skipped. A held one is reported as a conflict only
    // when its record has not also changed on the server, which is exactly the case invariant 1
    // rejects.
    for (const std::string& path : context.ledger.changedHereSinceSync) {
        const auto item = held.items.find(path);
        if (item != held.items.end() &&
            !context.ledger.changedOnServerSinceSync.contains(item->second)) {
            report.conflicts.insert(path);
        }
    }
}

// A program that posts a new document again when the reply to its upload was lost.
void PostAgainAfterLostReply(PassContext& context) {
    Watch(context, IsUpload,
          [](const FakeServiceRequest& request, FakeModel& model, ScriptedHttpReply& reply) {
              // An upload whose body has no "Uri" form field is taken as a new document.
              const bool newDocument = request.body.find("name=\"Uri\"") == std::string::npos;
              if (!newDocument || !Lost(reply) || model.records.empty()) {
                  return;
              }
              // The duplicated record is the one with the greatest key in model.records.
              const fakeservice::FakeRecord& made = model.records.rbegin()->second;
              // Only document records whose bytes begin with "local" are posted again, so folders
              // and documents the server already had are never duplicated.
              if (!made.isContainer && made.document && made.document->starts_with("local")) {
                  fakeservice::FakeRecord again = made;
                  again.uri = 0;
                  model.AddRecord(std::move(again));
              }
          });
}

// A program that stops a listing before its last page.
void SkipLastPages(PassContext& context) {
    Watch(context, IsListingPage,
          [](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
              Json::Value page;
              Json::Reader reader;
              // Only a successful, parseable page that is past the first (start above 1, which is
              // also the default) and reports no more items is emptied. A listing that fits on its
              // first page is therefore never changed.
              if (request.PositiveQuery("start", 1) > 1 && reply.status == 200 &&
                  reader.parse(reply.body, page) && !page["HasMoreItems"].asBool()) {
                  page["Results"] = Json::Value(Json::arrayValue);
                  page["TotalResults"] = 0;
                  reply.body = fakeservice::JsonText(page);
              }
          });
}

// false-conflict leaves tamper empty and sets only tamperReport. Every other planting sets only
// tamper.
struct Planting {
    PlantedFault fault;
    std::function<void(PassContext&)> tamper{};
    std::function<void(PassContext&, PassReport&)> tamperReport{};
};

const std::vector<Planting>& Plantings() {
    // A function-local static is built once on first use. Its order fixes the order that
    // PlantedFaults returns.
    static const std::vector<Planting> plantings = {
        {{"401-proof", "a 401 to a read that could prove a record gone is taken as proof",
          Invariant::DeletionsOnProof},
         [](PassContext& context) {
             DeleteOnReply(context,
                           [](const ScriptedHttpReply& reply) { return reply.status == 401; });
         }},
        {{"500-proof", "any 500 to such a read is taken as proof", Invariant::DeletionsOnProof},
         [](PassContext& context) {
             DeleteOnReply(context,
                           [](const ScriptedHttpReply& reply) { return reply.status == 500; });
         }},
        {{"failed-check-gone", "a read that got no answer counts as gone",
          Invariant::DeletionsOnProof},
         [](PassContext& context) { DeleteOnReply(context, Lost); }},
        {{"moved-copy-deleted",
          "deleting here the copy of a record moved on the server deletes the record",
          Invariant::DeletionsOnProof},
         DeleteMovedRecords},
        {{"download-over-edit", "a download is put in place over a file edited while it ran",
          Invariant::NoWorkLost},
         DownloadOverEdits},
        {{"false-conflict", "a file changed here only is reported as a conflict",
          Invariant::Converged},
         {},
         ReportFalseConflicts},
        {{"second-record", "a new document whose upload's reply was lost is posted again",
          Invariant::NothingTwice},
         PostAgainAfterLostReply},
        {{"skipped-last-page", "a listing stops before its last page", Invariant::Converged},
         SkipLastPages},
    };
    return plantings;
}

}  // namespace

const std::vector<PlantedFault>& PlantedFaults() {
    // The static vector is never changed after it is built, so pointers that FindPlantedFault
    // returns into it stay valid for the rest of the program.
    static const std::vector<PlantedFault> faults = [] {
        std::vector<PlantedFault> all;
        for (const Planting& planting : Plantings()) {
            all.push_back(planting.fault);
        }
        return all;
    }();
    return faults;
}

const PlantedFault* FindPlantedFault(std::string_view name) {
    for (const PlantedFault& fault : PlantedFaults()) {
        if (fault.name == name) {
            return &fault;
        }
    }
    return nullptr;
}

// Both hooks are assigned together, so an empty hook clears one left by an earlier Plant call. A
// name that matches no planting leaves the options unchanged.
void Plant(const PlantedFault& fault, ScenarioOptions& options) {
    for (const Planting& planting : Plantings()) {
        if (planting.fault.name == fault.name) {
            options.tamper = planting.tamper;
            options.tamperReport = planting.tamperReport;
        }
    }
}

}  // namespace torture
