#include "synchost/ServerDeletions.h"

#include <algorithm>
#include <set>
#include <vector>

#include "hostapi/ILSManualDeletionsSyncFilter.h"
#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/DownloadFile.h"
#include "synchost/FolderMarks.h"
#include "synchost/HeldDocument.h"
#include "synchost/ListedItems.h"
#include "synchost/LocalNames.h"
#include "synchost/LocalTree.h"
#include "synchost/ReportLines.h"

namespace synchost {
namespace {

// Check's answer when the filter was not asked.
constexpr HRESULT kNotAsked = 2;

// The held child of `children` at `path`; null when none.
template <class Children>
auto HeldAt(Children& children, const std::string& path) -> decltype(&children.front()) {
    for (auto& child : children) {
        if (child.path == path) {
            return &child;
        }
    }
    return nullptr;
}

// True when `folder` or a folder below it holds a new file's sending mark: an upload whose
// answer is not known.
bool HoldsSendingMarks(const HeldFolder& folder) {
    return !SendingMarks(*folder.map).empty() ||
           std::any_of(folder.folders.begin(), folder.folders.end(), HoldsSendingMarks);
}

}  // namespace

ServerDeletions::ServerDeletions(SyncContext& context, LocalChanges& changes)
    : context_(context), changes_(changes) {}

void ServerDeletions::FinishRemovals(HeldFolder& folder) {
    // The server proved these gone before they were marked: no check again.
    for (const std::string& name : RemovingMarks(*folder.map)) {
        const std::string path = ChildPath(folder.path, name);
        if (HeldItem* item = HeldAt(folder.items, path)) {
            LetGoItem(folder, *item, false);
        } else if (HeldFolder* child = HeldAt(folder.folders, path)) {
            if (!HoldsSendingMarks(*child)) {       // else its listing decides first, then it goes
                LetGoFolder(folder, *child, true);  // one that stays is asked about again by Apply
            }
        } else {
            UnmarkRemoving(folder, path);
        }
        if (context_.Stopping()) {
            return;
        }
    }
}

bool ServerDeletions::Apply(HeldFolder& folder, std::set<std::string>& gone,
                            std::set<std::string>& unsure) {
    // Decided first, then applied: letting a child go changes the folder's lists.
    std::vector<std::string> goneItems;
    std::vector<std::string> goneFolders;
    bool answered = true;
    for (HeldItem& item : folder.items) {
        const HRESULT hr = Check(folder.map, item.map, item.path, 0);
        if (hr == S_OK) {
            goneItems.push_back(item.path);
        } else if (hr == S_FALSE) {
            changes_.SeenOnServer(folder, item);
        }
        answered = answered && SUCCEEDED(hr);
    }
    for (const HeldFolder& child : folder.folders) {
        const HRESULT hr = Check(folder.map, child.map, child.path, 1);
        if (hr == S_OK) {
            goneFolders.push_back(child.path);
        } else if (FAILED(hr)) {
            unsure.insert(child.path);
            answered = false;
        }
    }
    if (!context_.Tree().IsFolderHere(folder.path) && !(goneItems.empty() && goneFolders.empty())) {
        KeepWhileFolderGone(folder, goneItems, goneFolders);
        return answered;
    }
    for (const std::string& path : goneItems) {
        if (HeldItem* item = HeldAt(folder.items, path); item != nullptr && !context_.Stopping()) {
            gone.insert(path);
            LetGoItem(folder, *item, true);
        }
    }
    for (const std::string& path : goneFolders) {
        HeldFolder* child = HeldAt(folder.folders, path);
        if (child == nullptr || context_.Stopping()) {
            continue;
        }
        if (HoldsSendingMarks(*child)) {
            // A new document's upload there got no answer: the folder's own listing (its
            // records still list wherever it went) tells whether it made its record, and only
            // then does the folder go. Marked, as a later listing may not tell it went again.
            MarkRemoving(folder, path);
            context_.Report().Kept(path, report::kUploadUnknownInMovedFolder);
        } else if (LetGoFolder(folder, *child) == FolderFate::Held) {
            unsure.insert(path);  // still held: not driven, its records may be elsewhere now
        }
    }
    return answered;
}

void ServerDeletions::KeepWhileFolderGone(HeldFolder& folder,
                                          const std::vector<std::string>& goneItems,
                                          const std::vector<std::string>& goneFolders) {
    // Their copies went with the folder, removed or renamed here as the run went on: let go
    // now, they would come back with it as files and folders never sent. They stay held until
    // the folder is back, and its next listing, a full one, tells of them again.
    for (const std::vector<std::string>* paths : {&goneItems, &goneFolders}) {
        for (const std::string& path : *paths) {
            context_.Report().Kept(path, report::kGoneInFolderGoneHere);
        }
    }
    context_.ListInFullNextTime(folder);
}

HRESULT ServerDeletions::Check(HostPropertyMap* folderMap, HostPropertyMap* map,
                               const std::string& path, LONG isFolder) {
    const auto deletions = Side<ILSManualDeletionsSyncFilter>(context_.Filter());
    BSTR keyName = nullptr;
    if (!checks_ || deletions == nullptr || FAILED(deletions->raw_GetKeyPropertyTag(&keyName))) {
        return kNotAsked;
    }
    const _bstr_t key(keyName, false);
    const std::optional<std::u16string> id = map->Str(key);
    if (!id) {
        return kNotAsked;
    }
    // A reason the filter leaves on the folder's map is this check's, and stays for no other.
    const auto takeFolderReason = [folderMap] {
        std::u16string reason = TextOf(folderMap, PropertyNames::QuellixSyncIssueMessage);
        if (!reason.empty()) {
            folderMap->SetStr(PropertyNames::QuellixSyncIssueMessage, u"");
        }
        return reason;
    };
    takeFolderReason();
    const HRESULT hr = deletions->raw_IsDeleted(_bstr_t(id->c_str()), isFolder);
    const std::u16string folderReason = takeFolderReason();
    if (hr == E_NOTIMPL) {
        // A filter that does not tell deletions: nothing is removed here for the rest of the
        // run, and that is no failure.
        checks_ = false;
        context_.Report().Note("the filter does not check for deletions on the server");
        return kNotAsked;
    }
    if (FAILED(hr)) {
        const std::u16string told = TextOf(map, PropertyNames::QuellixSyncIssueMessage);
        context_.Report().Failed("deletion check of", path, hr, told.empty() ? folderReason : told);
    }
    return hr;
}

bool ServerDeletions::OwnDeletion(const HeldItem& item, std::string& elsewhere) {
    // A record held in another folder moved there: no deletion of this host's went. Not one
    // held there already when the deletion went: that copy was stale.
    elsewhere = HeldElsewhere<HeldItem>(context_.State().Root(), *item.map, item.path,
                                        LocalChanges::CopiesBesideDeletion(*item.map));
    return LocalChanges::DeletionSent(*item.map) && elsewhere.empty();
}

bool ServerDeletions::PutBack(const HeldItem& item, const LocalLook& local) {
    std::string elsewhere;
    return local.side && *local.side != LocalSide::Missing && OwnDeletion(item, elsewhere);
}

void ServerDeletions::LetGoItem(HeldFolder& folder, HeldItem& item, bool listed) {
    const std::string path = item.path;
    const HostMapPtr map = item.map;
    std::string elsewhere;
    const bool ownDeletion = OwnDeletion(item, elsewhere);
    const LocalLook local = LookAtLocal(item, context_.Tree());
    if (listed && local.side && *local.side != LocalSide::Missing &&
        item.base.revision == kSentUnanswered && item.server.hash.empty()) {
        // Taken up before any read answered: the record its upload made went elsewhere, where
        // the search for a marked file's record finds it. Sent as new, it would be made twice.
        MarkSentAgain(folder, item);
        Unhold(folder, path);
        context_.Report().HeldBack(path, report::kTakenUpRecordLeft);
        return;
    }
    // Put back: it goes up as new, as a copy whose bytes no server was seen to hold.
    const bool putBack = PutBack(item, local);
    const DocumentAction action =
        local.side ? Decide(*local.side, ServerSide::Deleted, ServerBytes::Unknown,
                            item.base.revision != kSentUnanswered && !putBack)
                   : DocumentAction::Forget;
    if (action == DocumentAction::DeleteHere) {
        MarkRemoving(folder, path);
        std::string error;
        // Only the very file the decision found unchanged goes.
        if (context_.Stopped() || !context_.Tree().RemoveFile(path, local.file.stamp, error)) {
            context_.Report().Failed("removal of (" + error + ")", path, E_FAIL, {});
            return;
        }
    }
    // Local work is never destroyed: it goes up again as a new document. Before its folder
    // is listed the filter still stands in another folder: the folder's pass sends it then.
    const char* const sentAsNew = putBack ? report::kPutBackSentAsNew : report::kSentAsNew;
    if (action == DocumentAction::SendAsNew && listed && !context_.Stopping()) {
        SendAsNew(folder, path, sentAsNew);
        return;
    }
    Unhold(folder, path);
    if (action == DocumentAction::SendAsNew) {
        context_.Report().Kept(path, sentAsNew);
    } else if (!elsewhere.empty()) {
        context_.Report().Moved(path, elsewhere);
    } else if (local.side && ownDeletion) {
        // This host's deletion, whose answer was lost.
        context_.Report().DeletedOnServer(path);
    } else if (local.side == LocalSide::Missing) {
        // Deleted here before (its deletion not sent): nothing is removed here.
        context_.Report().LetGo(path, report::kGoneFromFolderToo);
    } else if (local.side) {
        context_.Report().DeletedLocally(path);
        context_.NoteGoneFromFolder(*map, path);
    } else {
        context_.Report().Kept(path, local.file.kind == LocalFile::Kind::Link
                                         ? report::kLinkLeft
                                         : report::kNotARegularFile);
    }
}

void ServerDeletions::MarkSentAgain(HeldFolder& folder, const HeldItem& item) {
    SendingMarkMap marks = SendingMarks(*folder.map);
    // The record was made no earlier than it says: the mark's time for it.
    marks[LeafName(item.path)] = {
        item.base.hash, platform::Utf16ToUtf8(
                            TextOf(item.map.GetInterfacePtr(), PropertyNames::KIVOServerCreated))};
    SetSendingMarks(*folder.map, marks);
    context_.KeepFolderMap(folder);
}

void ServerDeletions::SendAsNew(HeldFolder& folder, const std::string& path, const char* why) {
    const HeldItem* item = HeldAt(folder.items, path);
    if (item == nullptr) {
        return;
    }
    const HeldItem held = *item;
    // The item goes once the upload is marked, before it goes: a run stopped before finds the
    // item held still (its record gone again), one stopped after finds the mark. Nothing sent
    // keeps it held, as does a refusal while the folder is still on the server (moved): the
    // next run sends it again. Only a folder proven deleted lets it go, kept here.
    bool unheld = false;
    const UploadOutcome outcome = changes_.SendNewFile(folder, path, [&] {
        Unhold(folder, path);
        unheld = true;
    });
    // What did not go is named by its failure line, or as kept below.
    if (outcome == UploadOutcome::Made) {
        context_.Report().Kept(path, why);
    }
    if (!unheld || outcome != UploadOutcome::Refused || HeldAt(folder.items, path) != nullptr) {
        return;
    }
    if (LocalChanges::FolderRecordGone(*folder.map)) {
        context_.Report().Kept(path, report::kChangedInGoneFolder);
        return;
    }
    folder.items.push_back(held);
    context_.Keep(folder, folder.items.back());
}

void ServerDeletions::Unhold(HeldFolder& folder, const std::string& path) {
    context_.Forget(folder, path);
    std::erase_if(folder.items, [&](const HeldItem& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
}

ServerDeletions::FolderFate ServerDeletions::LetGoFolder(HeldFolder& folder, HeldFolder& child,
                                                         bool resumed) {
    const std::string path = child.path;
    const HostMapPtr map = child.map;
    MarkRemoving(folder, path);
    Removal removal;
    const LocalFile::Kind here = context_.Tree().LookAt(path).kind;
    if (resumed && here == LocalFile::Kind::Folder) {
        ForgetRemovedCopies(child);
    }
    if (here == LocalFile::Kind::Folder) {
        SendChanges(child, removal);
    }
    // A change whose record is gone, or a file never sent, goes up as a new document of the
    // folder, wherever that is now: the folder's own pass, which stands in it, sends it;
    // nothing is removed before. A folder whose record was proven deleted takes nothing.
    const bool newFiles = !removal.recordsGone && !removal.changesNotSent &&
                          here == LocalFile::Kind::Folder && HoldsFilesToSend(child, removal);
    // Nor one inside a folder proven deleted: it went with it.
    if ((removal.recordsGone || newFiles) && !LocalChanges::FolderRecordGone(*child.map) &&
        !LocalChanges::FolderRecordGone(*folder.map) && !context_.Stopping()) {
        context_.Report().Kept(path, removal.recordsGone ? report::kChangeGoesUpAsNewInMovedFolder
                                                         : report::kNewFilesGoUpInMovedFolder);
        UnmarkRemoving(folder, path);
        // Its pass may prove its record deleted, or its files may go up: this folder's next
        // listing asks about it again, which an incremental one would not.
        context_.ListInFullNextTime(folder);
        context_.KeepFolderMap(folder);
        return FolderFate::HeldForItsPass;
    }
    if (here == LocalFile::Kind::Link) {
        context_.Report().Kept(path, report::kLinkLeft);
    } else if (const bool removed = RemoveFolder(child, removal); removal.changesNotSent) {
        // Its records may still be there (a folder moved): it stays held, and what did not go
        // up is sent next run.
        ReportKept(removal, false);
        context_.Report().Kept(path, report::kChangesNotSentInMovedFolder);
        UnmarkRemoving(folder, path);
        context_.KeepFolderMap(folder);
        return FolderFate::Held;
    } else {
        // Known moved once a record in it answered, or the folder is held elsewhere.
        const std::string to = HeldElsewhere<HeldFolder>(context_.State().Root(), *map, path);
        const bool moved = !to.empty() || removal.changesSent || !removal.conflicts.empty();
        ReportKept(removal, moved);
        if (!removed) {
            context_.Report().Kept(
                path, moved ? report::kMovedHoldsFilesNotSent : report::kHoldsFilesNotSent);
        } else if (moved) {
            context_.Report().Moved(path, to);
        } else if (here == LocalFile::Kind::Missing) {
            // Removed here before: nothing is removed now.
            context_.Report().LetGo(path, report::kGoneFromFolderToo);
        } else {
            context_.Report().DeletedLocally(path);
            context_.NoteGoneFromFolder(*map, path);
        }
    }
    KeepConflicts(folder, removal.conflicts);
    if (context_.Stopped()) {
        return FolderFate::Gone;  // finished next run
    }
    context_.Forget(folder, path);
    std::erase_if(folder.folders, [&](const HeldFolder& held) { return held.path == path; });
    UnmarkRemoving(folder, path);
    return FolderFate::Gone;
}

void ServerDeletions::SendChanges(HeldFolder& held, Removal& removal) {
    // Sent before anything goes, so that a folder that stays for its own pass keeps its copies.
    for (HeldItem& item : held.items) {
        if (context_.Stopping()) {
            return;
        }
        const LocalLook local = LookAtLocal(item, context_.Tree());
        if (local.side != LocalSide::Changed) {
            continue;
        }
        // A change that may not have gone, or that the service refused, keeps the folder held:
        // sent again each run. A conflict is an answer: the folder goes as moved, the edit stays
        // here and is named each run. One a listing found stands: the edit is not sent over the
        // revision it met (the filter took that revision's bytes as the copy's when it read them).
        UploadOutcome outcome = UploadOutcome::Conflict;
        if (DecideFor(item, local) == DocumentAction::Conflict) {
            context_.Report().Conflict(item.path);
        } else {
            outcome = changes_.SendChange(held, item);
        }
        removal.sent[item.path] = outcome;
        removal.changesSent |= outcome == UploadOutcome::Made;
        removal.changesNotSent |=
            outcome == UploadOutcome::Unanswered || outcome == UploadOutcome::Refused;
        removal.recordsGone |= outcome == UploadOutcome::Gone;
        if (outcome == UploadOutcome::Conflict) {
            removal.conflicts.insert(item.path);
        }
    }
    for (HeldFolder& child : held.folders) {
        SendChanges(child, removal);
    }
}

bool ServerDeletions::HoldsFilesToSend(HeldFolder& held, const Removal& removal) {
    if (LocalChanges::FolderRecordGone(*held.map) ||
        held.map->Bool(PropertyNames::QuellixNoDocsAllowed).value_or(0) != 0) {
        return false;
    }
    // A download a stopped run moved there is the record's copy, not work here.
    TakeUpPlaced(context_, held);
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    if (!context_.Tree().List(held.path, entries, error)) {
        return false;
    }
    const bool here =
        std::any_of(entries.begin(), entries.end(), [&](const LocalFolder::Entry& entry) {
            return entry.file.kind == LocalFile::Kind::Regular && !IsHostFileName(entry.name) &&
                   !entry.name.starts_with(DownloadFile::NamePrefix()) &&
                   HeldAt(held.items, ChildPath(held.path, entry.name)) == nullptr;
        });
    // A file put back that no change sent to its record is sent as new once its pass sees the
    // record gone.
    const bool putBack = std::any_of(held.items.begin(), held.items.end(), [&](HeldItem& item) {
        return !removal.sent.contains(item.path) &&
               PutBack(item, LookAtLocal(item, context_.Tree()));
    });
    // Its held sub-folders moved with it: their passes send theirs.
    return here || putBack ||
           std::any_of(held.folders.begin(), held.folders.end(), [&](HeldFolder& child) {
               return context_.Tree().LookAt(child.path).kind == LocalFile::Kind::Folder &&
                      HoldsFilesToSend(child, removal);
           });
}

void ServerDeletions::ForgetRemovedCopies(HeldFolder& held) {
    const auto missing = [&](const std::string& path) {
        return context_.Tree().LookAt(path).kind == LocalFile::Kind::Missing;
    };
    // A copy renamed here is no removal: the folder's pass follows it to its new name. Only the
    // very file is: a new file may be given the inode number of a copy removed.
    std::vector<FileStamp> filesHere;
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    if (context_.Tree().List(held.path, entries, error)) {
        for (const LocalFolder::Entry& entry : entries) {
            if (entry.file.kind == LocalFile::Kind::Regular) {
                filesHere.push_back(entry.file.stamp);
            }
        }
    }
    const auto renamed = [&](const HeldItem& item) {
        return std::any_of(filesHere.begin(), filesHere.end(),
                           [&](const FileStamp& file) { return IsSameFile(file, item.stamp); });
    };
    std::vector<std::string> removed;
    for (const HeldItem& item : held.items) {
        if (missing(item.path) && !renamed(item)) {
            removed.push_back(item.path);
        }
    }
    for (const HeldFolder& child : held.folders) {
        if (missing(child.path)) {
            removed.push_back(child.path);
        }
    }
    // Their records come down again only with a full listing: an incremental one lists what
    // changed since its bound. Marked before they go, so that a run stopped between keeps it.
    if (!removed.empty()) {
        context_.MarkWhilePassRuns(held);
    }
    for (const std::string& path : removed) {
        context_.Forget(held, path);
        std::erase_if(held.items, [&](const HeldItem& item) { return item.path == path; });
        std::erase_if(held.folders, [&](const HeldFolder& child) { return child.path == path; });
    }
    for (HeldFolder& child : held.folders) {
        ForgetRemovedCopies(child);
    }
}

void ServerDeletions::ReportKept(const Removal& removal, bool moved) {
    for (const auto& [path, changed] : removal.kept) {
        context_.Report().Kept(
            path, changed
                      ? (moved ? report::kChangedInMovedFolder : report::kChangedInGoneFolder)
                      : (moved ? report::kNeverSentInMovedFolder : report::kNeverSentInGoneFolder));
    }
}

bool ServerDeletions::RemoveFolder(HeldFolder& held, Removal& removal) {
    const LocalTree& tree = context_.Tree();
    const LocalFile here = tree.LookAt(held.path);
    if (here.kind == LocalFile::Kind::Missing) {
        return true;  // removed here too
    }
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    if (here.kind != LocalFile::Kind::Folder || !tree.List(held.path, entries, error)) {
        context_.Report().Kept(held.path,
                               report::kUnreadable + (error.empty() ? ReasonOf(here) : error));
        return false;
    }
    // A download a stopped run moved there is the record's copy, not work here.
    TakeUpPlaced(context_, held);
    bool keptAny = false;
    for (const LocalFolder::Entry& entry : entries) {
        keptAny |= !RemoveEntry(held, entry, removal);
    }
    return !keptAny && tree.RemoveFolder(held.path, error);
}

bool ServerDeletions::RemoveEntry(HeldFolder& held, const LocalFolder::Entry& entry,
                                  Removal& removal) {
    const std::string path = ChildPath(held.path, entry.name);
    if (entry.file.kind == LocalFile::Kind::Folder) {
        HeldFolder* child = HeldAt(held.folders, path);
        HeldFolder unheld{.path = path};
        return RemoveFolder(child != nullptr ? *child : unheld, removal);
    }
    HeldItem* item = HeldAt(held.items, path);
    const bool wasHeld = item != nullptr;
    if (entry.file.kind == LocalFile::Kind::Regular &&
        (entry.name.starts_with(DownloadFile::NamePrefix()) || item != nullptr)) {
        // Only the host's own temporaries go with the folder, and the documents in step: one
        // changed here went up to its record first, where that still is (a folder moved, not
        // deleted: SendChanges); one put back here is the user's.
        const auto sent = removal.sent.find(path);
        const auto sameHere = [&](HeldItem& copy) {
            const LocalLook local = LookAtLocal(copy, context_.Tree());
            return local.side == LocalSide::Same && !PutBack(copy, local);
        };
        const bool inStep =
            item == nullptr ||
            (sent != removal.sent.end() ? sent->second == UploadOutcome::Made : sameHere(*item));
        std::string error;
        const std::optional<FileStamp> unchanged =
            item != nullptr ? std::optional(item->stamp) : std::optional(entry.file.stamp);
        if (inStep && context_.Tree().RemoveFile(path, unchanged, error)) {
            if (item != nullptr) {
                // No longer held: should the folder stay, its copy is not taken for a deletion.
                context_.Forget(held, path);
                std::erase_if(held.items,
                              [&](const HeldItem& other) { return other.path == path; });
            }
            return true;
        }
    }
    if (entry.file.kind == LocalFile::Kind::Link) {
        context_.Report().Kept(path, report::kLinkLeft);
    } else {
        // Named once the folder's fate is known (LetGoFolder).
        removal.kept.emplace_back(path, wasHeld);
    }
    return false;
}

void ServerDeletions::KeepConflicts(HeldFolder& folder, const std::set<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    std::set<std::string> kept = KeptConflicts(*folder.map);
    kept.insert(paths.begin(), paths.end());
    SetKeptConflicts(*folder.map, kept);
    context_.KeepFolderMap(folder);
}

void ServerDeletions::MarkRemoving(HeldFolder& folder, const std::string& path) {
    std::set<std::string> marks = RemovingMarks(*folder.map);
    if (marks.insert(LeafName(path)).second) {
        SetRemovingMarks(*folder.map, marks);
        context_.KeepFolderMap(folder);
    }
}

void ServerDeletions::UnmarkRemoving(HeldFolder& folder, const std::string& path) {
    std::set<std::string> marks = RemovingMarks(*folder.map);
    if (marks.erase(LeafName(path)) > 0) {
        SetRemovingMarks(*folder.map, marks);
    }
}

}  // namespace synchost
