#pragma once
// The kinds of step and fault a scenario may hold, each with the name that switches it on or
// off (`--kinds`, `--off`), so that a kind whose mend is not in yet can be left out.

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torture {

enum class Kind {
    // Changes on the server between passes (and, with DuringPass, at a request of a pass).
    ServerAdd,
    ServerEdit,
    ServerRename,
    ServerMove,
    ServerDelete,
    ServerDeleteFolder,
    ServerCheckout,
    // Changes here.
    LocalAdd,
    LocalEdit,
    LocalDelete,
    LocalRename,
    LocalNewFolder,
    // A file edited here again after the scenario wrote it (else edits keep to files that
    // came from the server).
    EditAgain,
    // The changes above also while a pass runs, at a request the seed chooses.
    DuringPass,
    // One item changed on both sides between two passes (else the changes keep apart).
    Conflicts,
    // Faults of a pass.
    Busy,      // 503 with a Retry-After of 1 s, up to five in a row (the fifth without one)
    BusySlow,  // one 503 without Retry-After: the filter backs off for 30 s
    ServerError,
    Timeout,
    CutShort,
    // Time-outs and replies cut short also after the service acted on a change (a post);
    // else those after the service acted hit reads only.
    LostReply,
    PageCap,
    PageShift,  // a record removed, moved out, updated or added between two pages
    Kill,
    // Settings, each in some scenarios: "HPRMSync.SeparateSyncBatches" 0;
    // "HPRMSync.OnlyDoIncrementalSync" 1.
    NoBatches,
    IncrementalOnly,
    // Titles and file names that hold a double quote (else a single quote stands in).
    QuoteNames,
    // The fake's clock steps less than a second now and then, so that changes on the server
    // (the program's uploads too) fall within the second of the one before.
    SameSecond,
    // A kill right after the program renames a file into place (a download, its state), before
    // it writes the journal line that tells of it.
    KillAfterRename,
    // Faults aimed at what guards data: the reads that prove a record gone and the deletions
    // answered 401, 403, a proxy's HTML 404, 429, or reset.
    GuardFaults,
    // One listing page leaves out a record that is there (a search index that lags).
    SearchLag,
    // A copy deleted here while its record is revised (or moved) on the server.
    DeleteRacesEdit,
    // A file edited here while the program downloads its record.
    EditDuringDownload,
    // Among the guard faults, a proxy's HTML page with a 404 (else a 403, with the same draws).
    Proxy404,
    // The server asks every request to sign in (Basic), and the service URL carries the user
    // and a password of awkward characters, in some scenarios; no file here may hold it.
    Credentialed,
    // Matter folders in the starting repository: some containers are of a record type of the
    // usual behaviour "Matter", whose folders list what the matter holds ("matterRecord:").
    Matters,
    // A setting in some scenarios: "HPRMSync.IncrementalSyncMaxMinutes" a week, so that every
    // listing after the first full one is incremental, whatever the pass's time.
    IncrementalMinutes,
    // Another user revises (or moves) a record whose copy was deleted here, inside a pass, at
    // the read that is to prove the record still filed in its folder before its deletion goes:
    // before the service reads it, or as its answer is on the way, slowly.
    RaceProofRead,
    // Before a pass, more than half of the held documents (at least 10), or all of them,
    // deleted here; that pass runs without "--allow-mass-delete": it must hold them back.
    MassDelete,
    // Titles as the service stores them: trimmed (some new files here have blanks at either end
    // of their title), and retitled by another user right after an upload whose reply is lost
    // made the record.
    ServiceTitles,
    // Another user revises the record that an upload whose reply is lost made, right after.
    ReviseLost,
    // A symbolic link here to a file outside the destination, before some passes (taken away
    // before the passes of the end): the file stays untouched, and nothing goes up from it.
    LocalLink,
    // A mode set on a copy here before some passes, its record revised on the server: the
    // refresh of the copy keeps it.
    Modes,
    // A kill right after the program removes a file or folder here, before the journal line
    // that tells of it.
    KillAfterRemoval,
    // A file edited here between the program's decision to remove it and the removal (when
    // it marks the removal in its journal).
    EditBeforeAction,
    // Before some passes one copy edited here and its record revised on the server: a
    // conflict the program must report and keep.
    BothSides,
    // Guard faults aimed where they test something: at a deletion, half the time, when the pass
    // has one to send; and search lag from the start of every pass whose guard faults hit the
    // reads that could prove a record gone, so that one such read is about a record that is there.
    GuardAim,
    // A kill right after the program moves a download into place, before it keeps it, and a
    // revision of that record on the server before the next pass.
    KillAfterDownload,
    // Local edits that keep the file's size and put its modification time back (as cp -p and
    // touch -r do).
    KeepTime,
    // Before the passes of the end, a copy's record retitled on the server (a revision without
    // new bytes), a pass with faults off to take it, then the copy deleted here: the deletion
    // must reach the server.
    DeleteRetitled,
    // The slow race at a deletion's proof read (RaceProofRead) in every pass with a deletion to
    // send that has no race of that kind.
    RaceProofAim,
    // Before some passes, a folder's container moved on the server out of the synced tree, a
    // kill right after the program's first removal in that folder, and the container moved back
    // before the next pass: no copy taken for a deletion here.
    KillRemovalBack,
    // The service's JSON error (500, 502) after it acted on a write: a record made, a revision
    // taken, a record deleted; now and then the same error refusing a new record's upload
    // before it acted.
    ErrorAfterWrite,
    // This user on another client or machine before some passes: a new record of theirs filed
    // in a synced folder (where a new file's upload awaits its answer, when there is one).
    SameUser,
    // Another user's changes that leave the document as it is (a retitle, a change of another
    // property) before some passes, and at the read that is to prove a deleted copy's record
    // still filed in its folder.
    OthersMetadata,
    // Before some passes, a container moved on the server from one synced folder into another.
    MoveBetween,
    // A held copy deleted here while the program sends the changes of its folder (at an
    // upload).
    DeleteDuringSend,
    // Before some passes, an old record of this user's (made before the scenario began) moved
    // into a synced folder from outside the synced tree (where a new file's upload awaits its
    // answer, when there is one).
    SameUserOld,
    // In some scenarios, closed containers: the database files no new record into one, but into
    // its last part, a container of its own beside it (the filter asks for it).
    ClosedParts,
    // The same as ErrorAfterWrite with a 503 (without Retry-After), which a client may take for
    // "busy, try again".
    BusyAfterWrite,
    // A held folder here removed or renamed while the sending of its changes runs (put back
    // after the pass): none of its records is deleted on the server for it.
    FolderGoneHere,
    // Now and then, in place of the mass deletion before a pass, the same many deletions here
    // while a pass sends a folder's changes (at an upload or a deletion's proof read), the pass
    // run without "--allow-mass-delete": it may not send a mass deletion.
    MassDuringSend,
    // With folder-gone-here, the folder also taken away while its listing runs.
    FolderGoneListing,
    // In some scenarios, the same user's second machine: a second program with a destination
    // and state of its own on the same tree, whose changes there and passes (with faults of
    // their own) come before some of the first one's passes.
    SecondHost,
    // With folder-gone-listing, the folder taken away while its listing runs even where the
    // server changed something below it since the last clean pass.
    FolderGoneChanged,
    // In some passes, the destination itself removed here at a request (what it holds moved out,
    // the folder removed), half the time made again empty, and put back after the pass: no
    // record may be deleted on the server for it, nothing here lost, and nothing put in the
    // folder made again.
    DestinationGone,
    // Before some passes, an untouched copy deleted here whose record the service refuses to
    // delete (finalized, checked out to another user, or not this user's to delete): the pass's
    // deletion meets the service's error (a 500), and the copy comes back.
    DeleteRefused,
    // With delete-refused, the refused deletion answered now and then with a 4xx and the
    // service's error (400, 403), or with a proxy's 502 page, in place of the service's 500.
    DeleteRefusedAnswers,
    // In some passes, a held folder here (the destination itself, or a folder in it) removed
    // as `rm -rf` removes it while the pass runs: its files unlinked one by one from a listing
    // on, each folder removed after what it holds; all put back after the pass. Nothing of it
    // may be deleted on the server, nor the state made again in a destination being emptied.
    RemovalUnderWay,
    // In some passes, the destination replaced as the program starts (after it read its state,
    // as it loads the library): by a copy of its documents lacking one, or an empty folder; put
    // back after the pass. Nothing may be deleted on the server, nothing written into what
    // stands at the path, and the pass may not exit 0.
    DestinationSwapped,
    // An outage of the document store over several passes: every upload that makes a record
    // answered with the service's 500 after it made it, every read of a record made since
    // answered with its 500; then the store back. One new file still makes one record.
    StoreOutage,
    // Before some passes, another client restores an earlier version of a held record: a new
    // revision holding the bytes of an earlier one (bytes sent from here when there are).
    RestoreEarlier,
    Count
};

using KindSet = std::bitset<static_cast<std::size_t>(Kind::Count)>;

std::string_view KindName(Kind kind);
std::optional<Kind> KindOfName(std::string_view name);
std::vector<Kind> AllKinds();

// Every kind.
KindSet AllKindSet();
// The kinds that a run has unless told otherwise: every one.
KindSet DefaultKinds();
// `kinds` with the comma-separated names of `list` added or taken off; "all" names every kind.
// Nullopt with `error` for an unknown name.
std::optional<KindSet> ChangeKinds(KindSet kinds, std::string_view list, bool add,
                                   std::string& error);
// The names of `kinds`, comma-separated.
std::string KindList(const KindSet& kinds);

inline bool Has(const KindSet& kinds, Kind kind) {
    return kinds.test(static_cast<std::size_t>(kind));
}

}  // namespace torture
