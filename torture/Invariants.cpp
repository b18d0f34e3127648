#include "torture/Invariants.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/text/CodePage.h"
#include "synchost/LocalNames.h"
#include "torture/ScenarioServer.h"

namespace torture {
namespace {

using fakeservice::FakeModel;
using fakeservice::FakeRecord;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The object that a held folder mirrors is where `record` is filed.
bool FiledIn(const FakeRecord& record, const HeldObject& folder) {
    return (folder.isClassification ? record.classification : record.container) == folder.uri;
}

// The name `name` had before the host gave it " (<n>)" for a clash; empty when it has no such
// mark. The mark goes before the extension, the part from the last "." that is not the first
// character.
std::string UnmarkedName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    const std::string stem = name.substr(0, cut);
    const std::size_t open = stem.rfind(" (");
    if (open == std::string::npos || !stem.ends_with(')') || open + 3 > stem.size() - 1) {
        return "";
    }
    const std::string digits = stem.substr(open + 2, stem.size() - open - 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits == "0" ||
        digits == "1" || digits.front() == '0') {
        return "";
    }
    return stem.substr(0, open) + name.substr(cut);
}

class FinalCheck {
public:
    explicit FinalCheck(const FinalView& view) : view_(view) {}

    std::vector<Violation> Run() {
        SortConflicts();
        CheckServerTree();
        CheckLocalFiles();
        CheckLocalWork();
        CheckMadeTwice();
        CheckSecondNames();
        CheckServerDeletions();
        CheckDeletionsDue();
        return std::move(violations_);
    }

private:
    void Add(Invariant invariant, std::string text) {
        violations_.push_back({invariant, std::move(text)});
    }

    const FakeRecord* RecordOf(std::int64_t uri) const {
        const auto found = view_.model.records.find(uri);
        return found == view_.model.records.end() ? nullptr : &found->second;
    }

    // A conflict stands when both sides changed since the file's last clean sync, and the
    // file holds what was last written there here, or was deleted here; a file kept as the
    // server deleted its folder, when it changed here. Any other is a false conflict.
    void SortConflicts() {
        for (Violation& violation : ConflictsWithoutBothSides(
                 view_.lastPass, view_.held, view_.held, view_.model, view_.ledger)) {
            violations_.push_back(std::move(violation));
        }
        std::set<std::string> standing = view_.lastPass.conflicts;
        standing.insert(view_.lastPass.kept.begin(), view_.lastPass.kept.end());
        for (const std::string& path : standing) {
            const LocalWork* work = view_.ledger.WorkAt(path);
            const auto local = view_.local.find(path);
            const bool written =
                work != nullptr && local != view_.local.end() && local->second == work->bytes;
            const bool deleted = local == view_.local.end() && view_.ledger.removed.contains(path);
            if (written || deleted) {
                conflicts_.insert(path);
            } else {
                Add(Invariant::Converged, "a conflict is reported for " + Quoted(path) +
                                              ", whose bytes were not written here");
            }
        }
    }

    void CheckServerTree() {
        const ServerTree tree = TreeOf(view_.model);
        std::set<std::int64_t> folders;
        for (const auto& [path, object] : view_.held.folders) {
            if (!object.isClassification && view_.localFolders.contains(path)) {
                folders.insert(object.uri);
            }
        }
        for (const std::int64_t container : tree.containers) {
            if (!folders.contains(container)) {
                Add(Invariant::Converged,
                    "the container " + Describe(view_.model, container) + " has no folder here");
            }
        }
        for (const std::int64_t uri : tree.documents) {
            const std::vector<std::string> paths = view_.held.PathsOf(uri);
            if (paths.size() > 1) {
                std::string list;
                for (const std::string& path : paths) {
                    list += " " + Quoted(path);
                }
                Add(Invariant::NothingTwice,
                    "the record " + Describe(view_.model, uri) + " is held twice:" + list);
            }
            bool copied = false;
            for (const std::string& path : paths) {
                copied |= conflicts_.contains(path) || view_.local.contains(path);
            }
            if (!copied) {
                Add(Invariant::Converged,
                    "the record " + Describe(view_.model, uri) + " has no copy here");
            }
        }
    }

    void CheckLocalFiles() {
        for (const auto& [path, bytes] : view_.local) {
            if (conflicts_.contains(path)) {
                continue;
            }
            const auto item = view_.held.items.find(path);
            const HeldObject* folder = view_.held.Folder(FolderOf(path));
            if (item == view_.held.items.end()) {
                Add(Invariant::Converged,
                    Quoted(path) + " is not on the server" +
                        (folder == nullptr ? " (its folder is not one of the server's)" : ""));
                continue;
            }
            const FakeRecord* record = RecordOf(item->second);
            if (record == nullptr) {
                Add(Invariant::Converged, Quoted(path) + " holds the record " +
                                              std::to_string(item->second) +
                                              ", which is gone from the server");
            } else if (folder == nullptr || !FiledIn(*record, *folder)) {
                Add(Invariant::Converged, Quoted(path) + " holds " +
                                              Describe(view_.model, item->second) +
                                              ", which is filed in another folder");
            } else if (DocumentOf(*record) != bytes) {
                Add(Invariant::Converged,
                    Quoted(path) + " (" + std::to_string(bytes.size()) +
                        " bytes) differs from its record " + Describe(view_.model, item->second) +
                        " (" + std::to_string(DocumentOf(*record).size()) + " bytes)");
            }
        }
    }

    void CheckLocalWork() {
        std::set<std::uint64_t> kept;
        for (const auto& [path, bytes] : view_.local) {
            kept.insert(BytesHash(bytes));
        }
        if (view_.elsewhere != nullptr) {
            for (const auto& [path, bytes] : *view_.elsewhere) {
                kept.insert(BytesHash(bytes));
            }
        }
        for (const auto& [uri, record] : view_.model.records) {
            kept.insert(BytesHash(DocumentOf(record)));
        }
        for (const LocalWork& work : view_.ledger.work) {
            if (!work.gone && !kept.contains(BytesHash(work.bytes)) && !Superseded(work)) {
                Add(Invariant::NoWorkLost, "the last bytes written to " + Quoted(work.path) + " (" +
                                               std::to_string(work.bytes.size()) +
                                               " bytes) are neither here nor on the server");
            }
        }
    }

    // The work reached the server, and the scenario then deleted or replaced the document
    // there, or edited it here as the copy of another path: the user's own choice.
    bool Superseded(const LocalWork& work) const {
        const auto holders = view_.ledger.heldBy.find(BytesHash(work.bytes));
        if (holders == view_.ledger.heldBy.end()) {
            return false;
        }
        return std::any_of(holders->second.begin(), holders->second.end(), [&](std::int64_t uri) {
            return view_.ledger.deletedOnServer.contains(uri) ||
                   view_.ledger.editedOnServer.contains(uri) || EditedAsCopyElsewhere(work, uri);
        });
    }

    // The record `uri` holds what was last written here to another path, a copy of it now (the
    // program moved the document there with its record), or a copy in step with it when
    // written (its folder moved on since): the user's later edit of it.
    bool EditedAsCopyElsewhere(const LocalWork& work, std::int64_t uri) const {
        const FakeRecord* record = RecordOf(uri);
        if (record == nullptr) {
            return false;
        }
        return std::ranges::any_of(view_.ledger.work, [&](const LocalWork& edit) {
            const auto item = view_.held.items.find(edit.path);
            const bool copy =
                edit.copyOf == uri || (item != view_.held.items.end() && item->second == uri);
            return copy && !edit.gone && edit.path != work.path &&
                   edit.bytes == DocumentOf(*record);
        });
    }

    // Each live record the program made from a file here counts against the live files that
    // hold its bytes (at least one), unless it was edited on the server, or its copy here was
    // deleted before the program held it or while another user could keep it (the server refuses
    // that deletion).
    void CheckMadeTwice() {
        std::map<std::uint64_t, std::vector<std::int64_t>> madeFrom;
        const ScenarioLedger& ledger = view_.ledger;
        for (const auto& [uri, hash] : ledger.madeByProgram) {
            const bool unknowable =
                ledger.deletedHere.contains(uri) &&
                (ledger.deletedUnheld.contains(uri) || ledger.deletionRefused.contains(uri));
            if (RecordOf(uri) == nullptr || unknowable) {
                continue;
            }
            if (!view_.ledger.written.contains(hash)) {
                Add(Invariant::NothingTwice,
                    "the program made " + Describe(view_.model, uri) +
                        " from bytes never written here (a copy of a server document)");
            } else if (!view_.ledger.editedOnServer.contains(uri)) {
                // A record edited on the server before the program heard of it no longer
                // holds the file's bytes: nothing proves it is the file's, so sending the file
                // again is right.
                madeFrom[hash].push_back(uri);
            }
        }
        for (const auto& [hash, uris] : madeFrom) {
            // A record may outlive its file's deletion (moved, or changed on the server).
            std::size_t files = 0;
            for (const std::size_t index : view_.ledger.written.at(hash)) {
                files += view_.ledger.work[index].gone ? 0 : 1;
            }
            files = std::max<std::size_t>(files, 1);
            if (uris.size() > files) {
                std::string list;
                for (const std::int64_t uri : uris) {
                    list += " " + Describe(view_.model, uri);
                }
                Add(Invariant::NothingTwice, "the program made " + std::to_string(uris.size()) +
                                                 " live records from " + std::to_string(files) +
                                                 " live file(s) written here:" + list);
            }
        }
    }

    void CheckSecondNames() {
        for (const auto& [path, uri] : view_.held.items) {
            // A record whose own title ends so (a file sent as new under a second name gives
            // the record that name) is named after it, not a second time.
            const FakeRecord* record = RecordOf(uri);
            const std::string unmarked = UnmarkedName(NameOf(path));
            if (unmarked.empty() || (record != nullptr && LocalNameOf(*record) == NameOf(path))) {
                continue;
            }
            const auto folder = view_.ledger.names.find(FolderOf(path));
            const bool clashed = folder != view_.ledger.names.end() &&
                                 folder->second.contains(unmarked) &&
                                 folder->second.at(unmarked).size() >= 2;
            if (!clashed) {
                Add(Invariant::NothingTwice,
                    Quoted(path) + " is a second name, but nothing else was ever named " +
                        Quoted(unmarked) + " in its folder");
            }
        }
    }

    void CheckServerDeletions() {
        std::set<std::int64_t> known = view_.ledger.seen;
        for (const auto& [uri, hash] : view_.ledger.madeByProgram) {
            known.insert(uri);
        }
        for (const std::int64_t uri : known) {
            if (RecordOf(uri) == nullptr && !view_.ledger.deletedOnServer.contains(uri) &&
                !view_.ledger.deletedHere.contains(uri)) {
                const auto described = view_.ledger.described.find(uri);
                Add(Invariant::DeletionsOnProof,
                    "the record " +
                        (described == view_.ledger.described.end() ? std::to_string(uri)
                                                                   : described->second) +
                        " was deleted on the server, but neither there nor here by the "
                        "scenario");
            }
        }
    }

    // A copy deleted here after a pass took its record's revision, the record unchanged on the
    // server since: the deletion went there, not undone by bringing the copy back.
    void CheckDeletionsDue() {
        for (const auto& [uri, path] : view_.ledger.deletionsDue) {
            if (RecordOf(uri) != nullptr && view_.ledger.removed.contains(path) &&
                !view_.ledger.deletionRefused.contains(uri)) {
                Add(Invariant::Converged,
                    "the deletion here of " + Quoted(path) +
                        " was undone: " + Describe(view_.model, uri) +
                        " is still on the server, unchanged there since a pass took it");
            }
        }
    }

    const FinalView& view_;
    std::set<std::string> conflicts_;
    std::vector<Violation> violations_;
};

}  // namespace

const std::string& DocumentOf(const FakeRecord& record) {
    static const std::string none;
    return record.document ? *record.document : none;
}

std::string LocalNameOf(const FakeRecord& record) {
    std::string name = record.title;
    const auto extension = record.properties.find("RecordExtension");
    if (extension != record.properties.end() && !extension->second["Value"].asString().empty()) {
        name += "." + extension->second["Value"].asString();
    }
    return synchost::SafeLocalName(platform::Utf8ToUtf16(name));
}

namespace {

// The record, once held at two paths, holds other bytes than the path's last clean sync, or the
// path never synced clean: the other copy's clean syncs tell nothing of this one.
bool ChangedForThisCopy(const std::string& path, std::int64_t uri,
                        const fakeservice::FakeModel& model, const ScenarioLedger& ledger) {
    if (!ledger.heldTwice.contains(uri)) {
        return false;
    }
    const auto synced = ledger.syncedBytes.find(path);
    const auto record = model.records.find(uri);
    return synced == ledger.syncedBytes.end() ||
           (record != model.records.end() &&
            BytesHash(DocumentOf(record->second)) != synced->second);
}

}  // namespace

std::vector<Violation> ConflictsWithoutBothSides(const PassReport& report,
                                                 const HeldTree& heldBefore,
                                                 const HeldTree& heldAfter,
                                                 const fakeservice::FakeModel& model,
                                                 const ScenarioLedger& ledger) {
    std::vector<Violation> violations;
    const auto uriAt = [&](const std::string& path) -> std::optional<std::int64_t> {
        for (const HeldTree* held : {&heldBefore, &heldAfter}) {
            if (const auto item = held->items.find(path); item != held->items.end()) {
                return item->second;
            }
        }
        return std::nullopt;
    };
    for (const std::string& path : report.conflicts) {
        const bool here = ledger.changedHereSinceSync.contains(path);
        const std::optional<std::int64_t> uri = uriAt(path);
        const bool there = uri && (ledger.changedOnServerSinceSync.contains(*uri) ||
                                   ChangedForThisCopy(path, *uri, model, ledger));
        // A file held no more, kept here as its folder went with its change met by another
        // revision, is named as a conflict on every pass.
        if (here && !uri) {
            continue;
        }
        // A record no file here was in step with, which the program did not make from a file,
        // is no file's: a conflict with it holds someone else's record as the file's.
        if (uri && !ledger.everInStep.contains(*uri) && !ledger.madeByProgram.contains(*uri)) {
            violations.push_back(
                {Invariant::Converged, "a conflict is reported for " + Quoted(path) +
                                           ", held as a record no file here was in step with and "
                                           "the program did not make"});
            continue;
        }
        if (!here || !there) {
            violations.push_back({Invariant::Converged, "a conflict is reported for " +
                                                            Quoted(path) + ", changed " +
                                                            (here    ? "here only"
                                                             : there ? "on the server only"
                                                                     : "on neither side") +
                                                            " since its last clean sync"});
        }
    }
    for (const std::string& path : report.kept) {
        if (!ledger.changedHereSinceSync.contains(path) && !ledger.WorkAt(path)) {
            violations.push_back(
                {Invariant::Converged, Quoted(path) +
                                           " is reported kept as its folder went, but it did not "
                                           "change here since its last clean sync"});
        }
    }
    return violations;
}

std::vector<Violation> CheckFinal(const FinalView& view) {
    return FinalCheck(view).Run();
}

std::vector<Violation> CheckOthersRevisions(const PassReport& report, const HeldTree& heldBefore,
                                            const HeldTree& heldAfter, const FakeModel& model,
                                            ScenarioLedger& ledger, int pass) {
    std::vector<Violation> violations;
    const auto told = [&](std::int64_t uri) {
        for (const HeldTree* held : {&heldBefore, &heldAfter}) {
            for (const std::string& path : held->PathsOf(uri)) {
                if (report.conflicts.contains(path) || report.kept.contains(path)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (auto revision = ledger.othersRevisions.begin();
         revision != ledger.othersRevisions.end();) {
        const auto record = model.records.find(revision->first);
        if (record == model.records.end()) {
            revision = ledger.othersRevisions.erase(revision);
            continue;
        }
        if (BytesHash(DocumentOf(record->second)) == revision->second.hash) {
            ++revision;
            continue;
        }
        const bool raced = revision->second.duringPass && revision->second.pass == pass;
        if (!raced && !told(revision->first)) {
            violations.push_back({Invariant::OthersRevisionsKept,
                                  "pass " + std::to_string(pass) +
                                      " replaced another user's revision of " +
                                      Describe(model, revision->first) +
                                      ", never held here, with no conflict reported for it"});
        }
        revision = ledger.othersRevisions.erase(revision);
    }
    return violations;
}

bool InFolderAway(const std::string& path, const HeldTree& held, const ScenarioLedger& ledger) {
    for (std::string folder = FolderOf(path); !folder.empty(); folder = FolderOf(folder)) {
        const HeldObject* object = held.Folder(folder);
        if (object != nullptr && ledger.foldersAway.contains(object->uri)) {
            return true;
        }
    }
    return false;
}

namespace {

// True when record `uri`, held at `path` before the pass, is held at another path there after
// it, before or after the pass: the copy of a folder the server moved, which followed the folder
// or came down at its new place.
bool StillHeldElsewhere(const std::string& path, std::int64_t uri, const HeldTree& heldBefore,
                        const HeldTree& heldAfter,
                        const std::map<std::string, std::string>& after) {
    for (const HeldTree* held : {&heldBefore, &heldAfter}) {
        const std::vector<std::string> paths = held->PathsOf(uri);
        if (std::any_of(paths.begin(), paths.end(), [&](const std::string& other) {
                return other != path && after.contains(other);
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<Violation> CheckDeletionsHere(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after,
                                          const HeldTree& heldBefore, const HeldTree& heldAfter,
                                          const FakeModel& model, const ScenarioLedger& ledger,
                                          int pass) {
    std::vector<Violation> violations;
    for (const auto& [path, bytes] : before) {
        if (after.contains(path) || ledger.touchedHereInPass.contains(path)) {
            continue;
        }
        const auto item = heldBefore.items.find(path);
        const HeldObject* folder = heldBefore.Folder(FolderOf(path));
        if (item == heldBefore.items.end() || folder == nullptr) {
            continue;  // never sent: the work it holds is judged at the end
        }
        if (InFolderAway(path, heldBefore, ledger) ||
            StillHeldElsewhere(path, item->second, heldBefore, heldAfter, after)) {
            continue;
        }
        const auto record = model.records.find(item->second);
        if (record != model.records.end() && FiledIn(record->second, *folder) &&
            !ledger.touchedOnServerInPass.contains(item->second)) {
            violations.push_back({Invariant::DeletionsOnProof,
                                  "pass " + std::to_string(pass) + " deleted " + Quoted(path) +
                                      " here, while the server still holds " +
                                      Describe(model, item->second) + " in that folder"});
        }
    }
    return violations;
}

}  // namespace torture
