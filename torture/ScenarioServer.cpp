/*
 * Seeds and then alters the fake service's server for torture scenarios, telling the ledger what
 * each change did. Seed must run before any other call, since it sets documentType_, folderType_,
 * user_ and otherUser_, which AddContainer, AddDocument and the check-out helpers read. serial_ is
 * shared by containers, documents and edits, so record numbers and generated bytes never repeat
 * within one server. TreeOf works out which containers and documents lie in the synced tree, and
 * Change, Revise and ShiftPage use it to choose targets. parts_ remembers the parts of each closed
 * container, so Delete can repair a container's lastPart when a part is removed.
 */
#include "torture/ScenarioServer.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "fakeservice/FakeServiceDemo.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "torture/Invariants.h"
#include "torture/ScenarioNames.h"

namespace torture {
namespace {

using fakeservice::FakeModel;
using fakeservice::FakeRecord;
using fakeservice::JsonPropertyValue;
using fakeservice::JsonReference;

// The seed's first stamp lies in these years, from the fake's own first stamp on (it never
// stamps a change before that).
constexpr std::time_t kEarliestStart = 1709542800;  // 2024-03-04T09:00:00Z
// The span of the seed's random offset: three 365-day years in seconds (3 × 365 × 24 × 3600 =
// 94,608,000), with leap days ignored.
constexpr std::uint64_t kStartRange = 3ULL * 365 * 24 * 3600;
// When this user's old records were made: before any scenario's first stamp.
constexpr char kOldRecordCreated[] = "2021-06-07T08:09:10Z";

// Formats a time in UTC with whole seconds and a trailing Z, which is 20 characters, so the
// 32-byte buffer always holds it and its terminator.
std::string StampOf(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The picks among `uris` that `avoid` does not hold and `keep` accepts.
std::vector<std::int64_t> Candidates(const std::vector<std::int64_t>& uris,
                                     const std::set<std::int64_t>& avoid,
                                     const std::function<bool(std::int64_t)>& keep = {}) {
    std::vector<std::int64_t> found;
    for (const std::int64_t uri : uris) {
        if (!avoid.contains(uri) && (!keep || keep(uri))) {
            found.push_back(uri);
        }
    }
    return found;
}

// `uri` and every record below it.
std::vector<std::int64_t> WithContents(const FakeModel& model, std::int64_t uri) {
    std::vector<std::int64_t> all = {uri};
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const auto& [child, record] : model.records) {
            if (record.container == all[i]) {
                all.push_back(child);
            }
        }
    }
    return all;
}

// Each call appends one line to the ledger's story, the scenario's readable log.
void Tell(ScenarioLedger& ledger, const std::string& line) {
    ledger.story.push_back(line);
}

}  // namespace

// A container belongs to the tree when its classification is one of the model's, or when its own
// container is already in the tree. Documents belong only through a container in the tree; a
// document filed directly under a classification is left out.
ServerTree TreeOf(const FakeModel& model) {
    ServerTree tree;
    for (const auto& [uri, classification] : model.classifications) {
        tree.classifications.insert(uri);
    }
    std::set<std::int64_t> containers;
    // Repeats until a pass adds nothing, because records come in uri order and a child can come
    // before its parent. Example: folder 3 lies in container 5, which lies in a classification.
    // Pass one skips 3 and adds 5, pass two adds 3, and pass three ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [uri, record] : model.records) {
            const bool inTree = tree.classifications.contains(record.classification) ||
                                containers.contains(record.container);
            if (record.isContainer && inTree && containers.insert(uri).second) {
                grew = true;
            }
        }
    }
    // Copied out of the set, so the containers come sorted by uri.
    tree.containers.assign(containers.begin(), containers.end());
    for (const auto& [uri, record] : model.records) {
        if (!record.isContainer && containers.contains(record.container)) {
            tree.documents.push_back(uri);
        }
    }
    return tree;
}

// Gives the bare uri once the record is gone, e.g. after model.Remove; otherwise something like
// "Title" [D-7] (42).
std::string Describe(const FakeModel& model, std::int64_t uri) {
    const auto found = model.records.find(uri);
    if (found == model.records.end()) {
        return std::to_string(uri);
    }
    return "\"" + found->second.title + "\" [" + found->second.number + "] (" +
           std::to_string(uri) + ")";
}

void ScenarioServer::Seed(FakeModel& model, ScenarioRandom& random, ScenarioRandom& matters,
                          ScenarioLedger& ledger) {
    // Uploads and deletes are stamped after everything else, as every change is.
    model.uploadTime.clear();
    model.removalTime.clear();
    // Both types must exist before any AddContainer or AddDocument call, which use their uris.
    documentType_ = model.AddRecordType({.name = "Document"}).uri;
    folderType_ =
        model.AddRecordType({.name = "Folder", .containerLevel = 1, .usualBehaviour = "Folder"})
            .uri;
    user_ = model.AddLocation({.name = "Dana Demo", .loginName = "DEMO\\dana"}).uri;
    otherUser_ = model.AddLocation({.name = "Olli Other", .loginName = "DEMO\\olli"}).uri;
    // The program's requests act as user_; otherUser_ is the one who checks records out and makes
    // other users' documents.
    model.currentUser = user_;
    // The clock: the first stamp from the seed; each later one a second after the newest.
    std::string first =
        StampOf(kEarliestStart + static_cast<std::time_t>(random.Below(kStartRange)));
    if (Has(kinds_, Kind::SameSecond)) {
        // Every stamp with its fraction, as the service writes them.
        model.stampStep = std::chrono::seconds(1);
        // Inserts before the trailing Z, at size() - 1, so "…:SS" becomes "…:SS.0000000Z".
        first.insert(first.size() - 1, ".0000000");
    }
    std::vector<std::int64_t> classifications;
    // One or two top classifications, each with a 40% chance of one child classification; each of
    // these gets containers of its own.
    for (auto count = random.Between(1, 2); count > 0; --count) {
        const std::int64_t top = model
                                     .AddClassification({.name = RecordTitle(random, kinds_),
                                                         .grantedCommands = {"NewRecord"}})
                                     .uri;
        classifications.push_back(top);
        if (random.Chance(40)) {
            classifications.push_back(model
                                          .AddClassification({.name = RecordTitle(random, kinds_),
                                                              .grantedCommands = {"NewRecord"},
                                                              .parent = top})
                                          .uri);
        }
    }
    // Only the very first container made gets `first` as both stamps; every other record keeps the
    // stamp AddContainer or AddDocument drew.
    bool dated = false;
    for (const std::int64_t classification : classifications) {
        for (auto count = random.Between(1, 3); count > 0; --count) {
            const std::int64_t container = AddContainer(model, random, ledger, classification, 0);
            if (!dated) {
                model.records.at(container).dateCreated = first;
                model.records.at(container).dateLastUpdated = first;
                dated = true;
            }
            // At most three levels: the container, a subfolder in it (40%), and a folder in that
            // (30% of those). The subfolders get classification 0 and sit in the tree only through
            // their parent.
            std::vector<std::int64_t> folders = {container};
            if (random.Chance(40)) {
                folders.push_back(AddContainer(model, random, ledger, 0, container));
                if (random.Chance(30)) {
                    folders.push_back(AddContainer(model, random, ledger, 0, folders.back()));
                }
            }
            for (const std::int64_t folder : folders) {
                // Each folder at each level gets its own draw of documents, which may be none.
                for (auto documents = random.Between(0, 4); documents > 0; --documents) {
                    AddDocument(model, random, ledger, folder);
                }
            }
        }
    }
    if (Has(kinds_, Kind::Matters)) {
        // Last, so that the other records keep their uris.
        const std::int64_t matterType =
            model.AddRecordType({.name = "Matter", .containerLevel = 1, .usualBehaviour = "Matter"})
                .uri;
        for (const std::int64_t container : TreeOf(model).containers) {
            // Drawn from `matters` rather than `random`, so turning the Matters kind on takes no
            // draws from the main stream. Nested folders can become matters as well, since TreeOf
            // lists them too.
            if (matters.Chance(35)) {
                model.records.at(container).recordType = matterType;
            }
        }
    }
    ledger.story.push_back("seeded " + std::to_string(model.records.size()) + " records from " +
                           first);
}

// Numbers a top container "C-<serial>" and a nested one as its parent's number plus "/<serial>".
// Example: parent "C-3" and serial 8 give "C-3/8". `parent` must already be a record, or at()
// throws.
std::int64_t ScenarioServer::AddContainer(FakeModel& model, ScenarioRandom& random,
                                          ScenarioLedger& ledger, std::int64_t classification,
                                          std::int64_t parent) {
    // The stamp is drawn before serial_ goes up; both stamps of the new container are this one
    // value.
    const std::string stamp = model.NextUpdateStamp();
    ++serial_;
    const std::string number =
        parent == 0 ? "C-" + std::to_string(serial_)
                    : model.records.at(parent).number + "/" + std::to_string(serial_);
    const std::int64_t uri =
        model
            .AddRecord(
                {.recordType = folderType_,
                 .title = RecordTitle(random, kinds_),
                 .number = number,
                 .container = parent,
                 .classification = classification,
                 .isContainer = true,
                 .dateCreated = stamp,
                 .dateLastUpdated = stamp,
                 .properties = {{"RecordCreator", JsonReference("Location", user_,
                                                                model.locations.at(user_).name)}}})
            .uri;
    ledger.madeOnServer.insert(uri);
    return uri;
}

// Drawn in this order: title, extension, the chance of a clash, the stamp, then whether the record
// holds a document, so the same seed always gives the same record.
std::int64_t ScenarioServer::AddDocument(FakeModel& model, ScenarioRandom& random,
                                         ScenarioLedger& ledger, std::int64_t container,
                                         Maker maker) {
    std::string title = RecordTitle(random, kinds_);
    std::string extension = Extension(random);
    // Now and then the name of a document already there: a real clash of names.
    std::vector<const FakeRecord*> siblings;
    for (const auto& [uri, record] : model.records) {
        if (record.container == container && !record.isContainer) {
            siblings.push_back(&record);
        }
    }
    // A 15% clash copies a sibling's title and its extension, or no extension when the sibling has
    // none, so two documents in one container can share a file name.
    if (!siblings.empty() && random.Chance(15)) {
        const FakeRecord& sibling = *random.Pick(siblings);
        title = sibling.title;
        const auto found = sibling.properties.find("RecordExtension");
        extension = found == sibling.properties.end() ? "" : found->second["Value"].asString();
    }
    const std::string stamp = model.NextUpdateStamp();
    ++serial_;
    // Another user's, unless told: what this user makes here, the program makes.
    const std::int64_t creator = maker == Maker::OtherUser ? otherUser_ : user_;
    FakeRecord record{
        .recordType = documentType_,
        .title = title,
        .number = "D-" + std::to_string(serial_),
        .container = container,
        .dateCreated = maker == Maker::ThisUsersOld ? kOldRecordCreated : stamp,
        .dateLastUpdated = stamp,
        .properties = {
            {"RecordCreator", JsonReference("Location", creator, model.locations.at(creator).name)},
            {"RecordRevisionNumber", JsonPropertyValue(1)}}};
    // With no extension there is no RecordExtension property at all, not an empty one.
    if (!extension.empty()) {
        record.properties["RecordExtension"] = JsonPropertyValue(extension);
    }
    // Most records hold a document; the others are records without one.
    if (random.Chance(90)) {
        // serial_ goes into the bytes, so no two server documents start out with the same content.
        record.document = DocumentBytes(random, "server", serial_);
        record.properties["RecordIsElectronic"] = JsonPropertyValue(true);
    }
    const std::int64_t uri = model.AddRecord(std::move(record)).uri;
    ledger.madeOnServer.insert(uri);
    return uri;
}

// The tree is computed once, before the change, and `avoid` narrows documents and containers. A
// false result means nothing was changed.
bool ScenarioServer::Change(Kind kind, FakeModel& model, ScenarioRandom& random,
                            ScenarioLedger& ledger, const std::set<std::int64_t>& avoid) {
    const ServerTree tree = TreeOf(model);
    const std::vector<std::int64_t> documents = Candidates(tree.documents, avoid);
    const std::vector<std::int64_t> containers = Candidates(tree.containers, avoid);
    switch (kind) {
        case Kind::ServerAdd: {
            if (tree.containers.empty()) {
                return false;
            }
            std::int64_t container = random.Pick(tree.containers);
            // One add in five first makes a new subfolder in the chosen container and puts the
            // document there.
            if (random.Chance(20)) {
                container = AddContainer(model, random, ledger, 0, container);
                Tell(ledger, "server: new container " + Describe(model, container));
            }
            const std::int64_t uri = AddDocument(model, random, ledger, container);
            ledger.TouchedOnServer(uri);
            Tell(ledger,
                 "server: added " + Describe(model, uri) + " in " + Describe(model, container));
            return true;
        }
        case Kind::ServerEdit:
            if (documents.empty()) {
                return false;
            }
            Edit(model, random, ledger, SameSecondPick(model, random, documents));
            return true;
        case Kind::ServerRename:
            if (documents.empty()) {
                return false;
            }
            Retitle(model, random, ledger, random.Pick(documents));
            return true;
        case Kind::ServerMove: {
            // Needs two containers, so that one target is left after the document's own container
            // is erased from the list.
            if (documents.empty() || containers.size() < 2) {
                return false;
            }
            const std::int64_t uri = random.Pick(documents);
            std::vector<std::int64_t> targets = containers;
            std::erase(targets, model.records.at(uri).container);
            Move(model, ledger, uri, random.Pick(targets));
            return true;
        }
        case Kind::ServerDelete:
            if (documents.empty()) {
                return false;
            }
            Delete(model, ledger, random.Pick(documents));
            return true;
        case Kind::ServerDeleteFolder: {
            const std::vector<std::int64_t> clear =
                Candidates(containers, avoid, [&](std::int64_t uri) {
                    const std::vector<std::int64_t> all = WithContents(model, uri);
                    return std::none_of(all.begin(), all.end(), [&](std::int64_t inside) {
                        return avoid.contains(inside);
                    });
                });
            if (clear.empty()) {
                return false;
            }
            Delete(model, ledger, random.Pick(clear));
            return true;
        }
        case Kind::ServerCheckout:
            if (documents.empty()) {
                return false;
            }
            CheckOutOrIn(model, ledger, random.Pick(documents));
            return true;
        default:
            return false;
    }
}

// The ledger entries and the story line come before model.Remove, while WithContents can still
// find the contents and Describe can still name them.
void ScenarioServer::Delete(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri) {
    Tell(ledger, "server: deleted " + Describe(model, uri));
    for (const std::int64_t gone : WithContents(model, uri)) {
        ledger.deletedOnServer.insert(gone);
        ledger.othersRevisions.erase(gone);
        ledger.TouchedOnServer(gone);
    }
    model.Remove(uri);
    // The service names only a part that is there as a closed container's last part: the
    // latest one left, else none.
    for (const auto& [closed, parts] : parts_) {
        const auto record = model.records.find(closed);
        if (record == model.records.end() || record->second.lastPart == 0 ||
            model.records.contains(record->second.lastPart)) {
            continue;
        }
        const auto left = std::find_if(parts.rbegin(), parts.rend(), [&](std::int64_t part) {
            return model.records.contains(part);
        });
        record->second.lastPart = left == parts.rend() ? 0 : *left;
        Tell(ledger, "server: " + Describe(model, closed) + " has " +
                         (left == parts.rend() ? std::string("no part left")
                                               : "its last part " + Describe(model, *left)));
    }
}

// serial_ goes up first, so the new bytes differ from every earlier generated document.
void ScenarioServer::Edit(FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                          std::int64_t uri) {
    ++serial_;
    TakeRevision(model, ledger, uri, DocumentBytes(random, "server", serial_));
    Tell(ledger, "server: edited " + Describe(model, uri));
}

// The hash is taken before ReviseDemoDocument, while DocumentOf still returns the old bytes.
// Afterwards the ledger maps those bytes to this record as a revision that is still held.
void ScenarioServer::TakeRevision(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri,
                                  const std::string& bytes) {
    // What it held stays in its history: bytes written here that it held are not lost.
    const std::uint64_t held = BytesHash(DocumentOf(model.records.at(uri)));
    ledger.NoteMade(uri, held);
    ledger.heldBy[held].insert(uri);
    fakeservice::ReviseDemoDocument(model, uri, bytes);
    // Set because the record may have held no document until now.
    model.records.at(uri).properties["RecordIsElectronic"] = JsonPropertyValue(true);
    ledger.TouchedOnServer(uri);
    ledger.editedOnServer.insert(uri);
    ledger.RevisedByOthers(uri, bytes);
}

// Takes the revision exactly as an edit does; only the story line tells it apart.
void ScenarioServer::RestoreEarlier(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri,
                                    const std::string& bytes) {
    TakeRevision(model, ledger, uri, bytes);
    Tell(ledger,
         "server: an earlier version of " + Describe(model, uri) + " restored by another client");
}

// AddDocument and then a ledger touch; AddDocument on its own only adds the uri to madeOnServer.
std::int64_t ScenarioServer::AddDocumentBy(FakeModel& model, ScenarioRandom& random,
                                           ScenarioLedger& ledger, std::int64_t container,
                                           Maker maker) {
    const std::int64_t uri = AddDocument(model, random, ledger, container, maker);
    // For another user's or an old record, the revision number becomes 2. When a document exists,
    // revision 1 gets text tied to its uri, unlike any bytes the program writes.
    if (maker != Maker::ThisUser) {
        // Its first revision held other bytes than any file here.
        FakeRecord& record = model.records.at(uri);
        if (record.document) {
            record.earlierDocuments[1] = "first revision of " + std::to_string(uri) + "\n";
        }
        record.properties["RecordRevisionNumber"] = JsonPropertyValue(2);
    }
    ledger.TouchedOnServer(uri);
    const std::string by = maker == Maker::OtherUser  ? "another user"
                           : maker == Maker::ThisUser ? "this user on another client"
                                                      : "this user, an old record moved in from "
                                                        "outside the synced tree";
    Tell(ledger, "server: added " + Describe(model, uri) + " in " + Describe(model, container) +
                     ", by " + by);
    return uri;
}

// `closed` is a copy, read before AddContainer adds the part. The part takes the same
// classification and container, and both records name it as their lastPart.
void ScenarioServer::CloseWithPart(FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                                   std::int64_t uri) {
    const FakeRecord closed = model.records.at(uri);
    const std::int64_t part =
        AddContainer(model, random, ledger, closed.classification, closed.container);
    model.records.at(part).title = closed.title + " part 2";
    model.records.at(part).lastPart = part;
    model.records.at(uri).lastPart = part;
    parts_[uri].push_back(part);
    // closedContainer is a setting of the whole database, not of this record.
    model.database.closedContainer = "Prevent";
    Tell(ledger,
         "server: " + Describe(model, uri) + " closed, its last part " + Describe(model, part));
}

void ScenarioServer::ChangeMetadata(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri) {
    FakeRecord& record = model.records.at(uri);
    record.properties["RecordNotes"] = JsonPropertyValue("note #" + std::to_string(++serial_));
    record.dateLastUpdated = model.NextUpdateStamp();
    ledger.TouchedOnServer(uri);
    ledger.retitled.insert(uri);
    Tell(ledger, "server: another user changed the notes of " + Describe(model, uri));
}

// `before` is taken while the old title is still in place, so the story shows both names.
void ScenarioServer::Retitle(FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                             std::int64_t uri) {
    const std::string before = Describe(model, uri);
    FakeRecord& record = model.records.at(uri);
    record.title = RecordTitle(random, kinds_);
    record.dateLastUpdated = model.NextUpdateStamp();
    ledger.TouchedOnServer(uri);
    ledger.retitled.insert(uri);
    Tell(ledger, "server: retitled " + before + " as \"" + record.title + "\"");
}

// The story line comes first, so "from" names the old container; the new stamp is drawn after the
// move.
void ScenarioServer::Move(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri,
                          std::int64_t container) {
    FakeRecord& record = model.records.at(uri);
    Tell(ledger, "server: moved " + Describe(model, uri) + " from " +
                     Describe(model, record.container) + " to " + Describe(model, container));
    ledger.TouchedOnServer(uri);
    model.Move(uri, container);
    record.dateLastUpdated = model.NextUpdateStamp();
}

// Only a record filed inside a container and not directly under a classification can go; otherwise
// it gives 0 and changes nothing. On success it returns the container the record left and moves
// the record to container 0.
std::int64_t ScenarioServer::MoveAway(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri) {
    FakeRecord& record = model.records.at(uri);
    const std::int64_t from = record.container;
    if (from == 0 || record.classification != 0) {
        return 0;
    }
    Tell(ledger, "server: moved " + Describe(model, uri) + " out of " + Describe(model, from) +
                     ", out of the synced tree");
    ledger.TouchedOnServer(uri);
    model.Move(uri, 0);
    record.dateLastUpdated = model.NextUpdateStamp();
    return from;
}

// Gives nullopt when neither kind is enabled, when the record is gone, or in 40% of the remaining
// draws. The chance is drawn only after the first two checks pass.
std::optional<Kind> ScenarioServer::ActOnLostRecord(FakeModel& model, ScenarioRandom& random,
                                                    ScenarioLedger& ledger, std::int64_t uri) {
    std::vector<Kind> kinds;
    for (const Kind kind : {Kind::ServiceTitles, Kind::ReviseLost}) {
        if (Has(kinds_, kind)) {
            kinds.push_back(kind);
        }
    }
    if (kinds.empty() || !model.records.contains(uri) || !random.Chance(60)) {
        return std::nullopt;
    }
    // The program made it with the bytes it holds now, whatever the other user does to it.
    const std::uint64_t made = BytesHash(DocumentOf(model.records.at(uri)));
    // try_emplace keeps an earlier hash if one was already recorded, so only the program's first
    // bytes count as what it made.
    ledger.madeByProgram.try_emplace(uri, made);
    ledger.heldBy[made].insert(uri);
    const Kind kind = random.Pick(kinds);
    if (kind == Kind::ServiceTitles) {
        Retitle(model, random, ledger, uri);
    } else {
        Edit(model, random, ledger, uri);
    }
    return kind;
}

// With `move` false, always edits. Otherwise it moves the record to another container of the tree
// and returns false only when there is none.
bool ScenarioServer::Revise(FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                            std::int64_t uri, bool move) {
    if (!move) {
        Edit(model, random, ledger, uri);
        return true;
    }
    std::vector<std::int64_t> targets = TreeOf(model).containers;
    std::erase(targets, model.records.at(uri).container);
    if (targets.empty()) {
        return false;
    }
    Move(model, ledger, uri, random.Pick(targets));
    return true;
}

// Under SameSecond, 30% of picks go to the most recently updated document. Stamps share one
// format, so comparing the strings orders them by time. The step then shrinks to 1–400 ms, so the
// edit that follows stays in that second; it lasts until StepClock sets it again.
std::int64_t ScenarioServer::SameSecondPick(FakeModel& model, ScenarioRandom& random,
                                            const std::vector<std::int64_t>& documents) const {
    if (!Has(kinds_, Kind::SameSecond) || !random.Chance(30)) {
        return random.Pick(documents);
    }
    // The record changed last (an upload of the program, often), revised within its second.
    const auto newest =
        std::max_element(documents.begin(), documents.end(), [&](std::int64_t a, std::int64_t b) {
            return model.records.at(a).dateLastUpdated < model.records.at(b).dateLastUpdated;
        });
    model.stampStep = std::chrono::milliseconds(random.Between(1, 400));
    return *newest;
}

// Does nothing without SameSecond. Otherwise 30% of steps fall within the second (1–600 ms) and
// the rest are a whole second.
void ScenarioServer::StepClock(FakeModel& model, ScenarioRandom& random) const {
    if (!Has(kinds_, Kind::SameSecond)) {
        return;
    }
    model.stampStep = random.Chance(30) ? std::chrono::milliseconds(random.Between(1, 600))
                                        : std::chrono::milliseconds(1000);
}

// CheckOutOrIn changes only properties and stamps, not the set of records, so iterating the map
// while calling it leaves the loop intact.
void ScenarioServer::CheckInAll(FakeModel& model, ScenarioLedger& ledger) {
    for (auto& [uri, record] : model.records) {
        const auto flag = record.properties.find("RecordIsCheckedOut");
        if (flag != record.properties.end() && flag->second["Value"].asBool()) {
            CheckOutOrIn(model, ledger, uri);
        }
    }
}

// One of three ways to block deletion, about a third each. None of them stamps or touches the
// record, which is why the story says "no revision". Every way adds the record to deletionRefused.
void ScenarioServer::RefuseDeletion(FakeModel& model, ScenarioRandom& random,
                                    ScenarioLedger& ledger, std::int64_t uri) {
    FakeRecord& record = model.records.at(uri);
    switch (random.Below(3)) {
        case 0:
            // The finalized date is the record's current last-updated stamp.
            record.properties["RecordDateFinalized"] =
                fakeservice::JsonDate(record.dateLastUpdated);
            Tell(ledger, "server: finalized " + Describe(model, uri) + " (no revision)");
            break;
        case 1:
            record.properties["RecordIsCheckedOut"] = JsonPropertyValue(true);
            record.properties["RecordCheckedOutTo"] =
                JsonReference("Location", otherUser_, model.locations.at(otherUser_).name);
            Tell(ledger,
                 "server: checked out " + Describe(model, uri) + " to another user (no revision)");
            break;
        default:
            record.deleteDenied = true;
            Tell(ledger, "server: " + Describe(model, uri) + " may not be deleted by this user");
            break;
    }
    ledger.deletionRefused.insert(uri);
}

// Flips the check-out state; a missing flag counts as checked in. A check-out adds the record to
// deletionRefused and a check-in leaves it there. Both draw a new stamp and touch the record.
void ScenarioServer::CheckOutOrIn(FakeModel& model, ScenarioLedger& ledger, std::int64_t uri) {
    FakeRecord& record = model.records.at(uri);
    const auto flag = record.properties.find("RecordIsCheckedOut");
    if (flag != record.properties.end() && flag->second["Value"].asBool()) {
        record.properties["RecordIsCheckedOut"] = JsonPropertyValue(false);
        record.properties.erase("RecordCheckedOutTo");
        Tell(ledger, "server: checked in " + Describe(model, uri));
    } else {
        record.properties["RecordIsCheckedOut"] = JsonPropertyValue(true);
        record.properties["RecordCheckedOutTo"] =
            JsonReference("Location", otherUser_, model.locations.at(otherUser_).name);
        ledger.deletionRefused.insert(uri);
        Tell(ledger, "server: checked out " + Describe(model, uri) + " to another user");
    }
    record.dateLastUpdated = model.NextUpdateStamp();
    ledger.TouchedOnServer(uri);
}

// Acts only on a later page (start > 1) of a container's listing from SearchRecords or
// StreamSearch. It changes the server between pages and returns true once it has changed
// something.
bool ScenarioServer::ShiftPage(const fakeservice::FakeServiceRequest& request, FakeModel& model,
                               ScenarioRandom& random, ScenarioLedger& ledger) {
    constexpr std::string_view kContainer = "container:";
    const std::string query = request.Query("q");
    const std::int64_t start = request.PositiveQuery("start", 1);
    if ((request.endpoint != "SearchRecords" && request.endpoint != "StreamSearch") || start <= 1 ||
        !query.starts_with(kContainer)) {
        return false;
    }
    // Takes the text from after "container:" up to the first space. Example: "container:123 title"
    // gives "123". With no space, find returns npos and substr takes the rest.
    const std::int64_t container = fakeservice::UriOfText(
        std::string_view(query).substr(kContainer.size(), query.find(' ') - kContainer.size()));
    if (!model.records.contains(container)) {
        return false;
    }
    // Runs the same query with 1 and start - 1, and keeps only the documents in that listing that
    // still exist, as the records the client has presumably already seen.
    const Json::Value listed =
        fakeservice::RecordSearchReply(model, query, 1, start - 1, {"RecordIsContainer"}, {});
    std::vector<std::int64_t> earlier;
    for (const Json::Value& record : listed["Results"]) {
        const std::int64_t uri = record["Uri"].asInt64();
        if (model.records.contains(uri) && !model.records.at(uri).isContainer) {
            earlier.push_back(uri);
        }
    }
    // Drawn even when `earlier` is empty. Choice 0, or no earlier document, adds a document.
    // Choice 1 deletes one, 2 edits one, and 3 moves one to another tree container, or edits it
    // when there is none.
    const auto choice = random.Below(4);
    Tell(ledger, "between two pages of " + Describe(model, container) + " (start " +
                     std::to_string(start) + "):");
    if (choice == 0 || earlier.empty()) {
        const std::int64_t uri = AddDocument(model, random, ledger, container);
        ledger.TouchedOnServer(uri);
        Tell(ledger, "server: added " + Describe(model, uri));
    } else if (choice == 1) {
        Delete(model, ledger, random.Pick(earlier));
    } else if (choice == 2) {
        Edit(model, random, ledger, random.Pick(earlier));
    } else {
        std::vector<std::int64_t> targets = TreeOf(model).containers;
        std::erase(targets, container);
        if (targets.empty()) {
            Edit(model, random, ledger, random.Pick(earlier));
        } else {
            Move(model, ledger, random.Pick(earlier), random.Pick(targets));
        }
    }
    return true;
}

}  // namespace torture
