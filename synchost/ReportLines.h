#pragma once
// The words of the stand-in host's report (SyncReport): how each kind of line starts and why a
// file or folder is kept. The randomized check reads the report with these same constants, so
// that a line reworded here is reworded for its reader too.

#include <string>
#include <string_view>

namespace synchost::report {

// The start of each kind of line; the path or the details follow.
inline constexpr std::string_view kFolderPass = "folder ";
inline constexpr std::string_view kDownloaded = "downloaded ";
inline constexpr std::string_view kAdopted = "taken up (already here as the server has it) ";
inline constexpr std::string_view kUploadedNew = "uploaded new ";
inline constexpr std::string_view kUploadedChange = "uploaded change ";
inline constexpr std::string_view kDeletedLocally =
    "removed here (gone from its folder on the server) ";
inline constexpr std::string_view kDeletedOnServer = "deleted on the server ";
// A record the server moved to another folder: "<kMoved><path> (<kMovedTo><where>)"; where
// it went is named when this host holds it there.
inline constexpr std::string_view kMoved = "moved on the server ";
inline constexpr std::string_view kMovedTo = "now ";
inline constexpr std::string_view kConflict = "conflict (changed on both sides, kept as it is) ";
inline constexpr std::string_view kFailed = "FAILED ";
inline constexpr std::string_view kSummary = "summary: ";
// What a failure line of a held document's change names, before its path.
inline constexpr char kChangeUpload[] = "upload of the change of";

// Within the failure line of a mass deletion here that a run holds back.
inline constexpr std::string_view kMassDeletionHeldBack =
    " held documents, held back (run again with --allow-mass-delete to send it)";

// A file held back: not sent, for the reason that follows its path (a failure of the run).
inline constexpr std::string_view kHeldBack = "held back (not sent) ";
// Why a deletion here is held back: the run's deletions are a mass deletion.
inline constexpr char kDeletionHeldBack[] =
    "deleted here, its deletion held back with the mass deletion";
// Why a file missing here is not deleted on the server: it was here when the run began (a
// removal of its folder may be under way).
inline constexpr char kRemovedDuringRun[] =
    "removed here while the run went on: the next run decides";
// Why a deletion here is held back: another held file was removed here while the run went on.
inline constexpr char kDeletionHeldBackAfterRemoval[] =
    "deleted here, its deletion held back: files were removed here while the run went on, the "
    "next run decides";
// Why a download or a folder is not placed here: a held file or folder was removed here while
// the run went on (a removal under way, which it would keep from finishing).
inline constexpr char kPlacementHeldBack[] =
    "not placed here: files were removed here while the run went on, the next run decides";
// Why a new file whose last upload got no answer is held back: sent again, it might make a
// second record; taken up, it might take another document's.
inline constexpr char kRecordsUnsure[] =
    "more than one record of this user's in its folder may be the one its last upload made: "
    "delete there those that are not it, or move this file out of the folder to send it as new";
inline constexpr char kRecordNotRead[] =
    "a record of this user's in its folder that may be the one its last upload made could not be "
    "read: the next run decides";
// Why such a file, taken up as the copy of a record its last upload made whose read the service
// refused, is not in step yet.
inline constexpr char kRecordTakenUpNotRead[] =
    "taken up as the record of this user's under its name in its folder that its last upload "
    "made, which the service would not read: it goes no more as new, and the run that reads the "
    "record decides";
// Why such a file is held back by the search for its record across the repository.
inline constexpr char kNoServiceDate[] =
    "its folder holds no record its last upload made, and the service's answers carry no date to "
    "search for one filed elsewhere: sent again, it might make a second record; if none of it "
    "is on the server, move this file out of the folder to send it as new";
inline constexpr char kSearchFailed[] =
    "the search for the record its last upload may have made elsewhere failed: it goes next run";
inline constexpr char kFoundMayBeOtherMarks[] =
    "a record of this user's filed elsewhere may be the one its last upload made, or another "
    "marked file's: the next run decides";
inline constexpr char kFoundNotRead[] =
    "a record of this user's filed elsewhere that may be the one its last upload made could not "
    "be read: the next run decides";
inline constexpr char kFoundUnsure[] =
    "more than one record of this user's filed elsewhere may be the one its last upload made: "
    "delete there those that are not it, or move this file out of the folder to send it as new";
// The record found, filed in `where`, holds other bytes than the file now.
inline std::string FoundHoldsOtherBytes(std::string_view where) {
    return "the record its last upload may have made is filed in " + std::string(where) +
           " and holds other bytes now: keep the one you want, and delete the other";
}
// The record found, filed in `where`, was revised since it was made, and whether its first
// revision held the file's bytes could not be read.
inline std::string FoundRevisedNotRead(std::string_view where) {
    return "a record of this user's filed in " + std::string(where) +
           ", revised since, may be the one its last upload made, and its first revision could "
           "not be read: both are kept as they are";
}
// The record found is filed in `where`, and the file's copy here was not removed (`error`, when
// known).
inline std::string FoundCopyNotRemoved(std::string_view where, std::string_view error) {
    return "its record is filed in " + std::string(where) + ", and its copy here was not removed" +
           (error.empty() ? std::string() : " (" + std::string(error) + ")");
}
// Why a deletion here is not sent: whether its record is filed in its folder could not be
// checked, for `why` (what the check met; may be empty).
inline std::string DeletionNotChecked(std::string_view why) {
    return "deleted here, where its record is filed could not be checked" +
           (why.empty() ? std::string() : " (" + std::string(why) + ")") +
           ": not deleted, the next run decides";
}
// Why a change, a new file or a deletion here is not sent: the mark that must be kept before it
// goes could not be (the run stops).
inline constexpr char kMarkNotKept[] = "not sent: the state could not keep its mark first";
inline constexpr char kDeletionMarkNotKept[] =
    "deleted here, its deletion not sent: the state could not keep its mark first";
// The end of a deletion's failure line where no answer of the service came.
inline constexpr char kDeletionUnanswered[] = "no answer of the service: tried again next run";
// Why a file missing here is not deleted on the server: its folder is gone here.
inline constexpr char kFolderGoneHere[] =
    "its folder was removed or renamed here; a folder removed here is not removed on the server";

// Why a file or folder is kept: a "kept" line is "kept (<why>) <path>".
inline constexpr char kBroughtBack[] =
    "deleted here, but changed on the server since: brought back";
inline constexpr char kDeletionRefused[] =
    "its deletion refused by the server: it comes back next run";
// A deletion whose service's error (a 500) left its record at the revision decided on.
inline constexpr char kDeletionRefusedBroughtBack[] =
    "its deletion refused by the server: brought back";
// A put-back file whose deletion this host sent, its record deleted on the server since.
inline constexpr char kPutBackSentAsNew[] =
    "put back here after its deletion was sent, its record deleted on the server: sent as new";
inline constexpr char kNotAServerFolder[] =
    "not a folder of the server's: neither it nor what it holds is sent";
// A file taken up as the copy of a record no read answered, whose record left its folder.
inline constexpr char kTakenUpRecordLeft[] =
    "taken up as the record its last upload made, which the service would not read, and which "
    "left its folder: not sent, it waits for that record wherever it went";
inline constexpr char kSentAsNew[] = "changed here, its record deleted on the server: sent as new";
inline constexpr char kNotARegularFile[] =
    "its record deleted on the server, but it is not a regular file here: left";
// A link is left where the server's deletion would remove what it stands for.
inline constexpr char kLinkLeft[] = "a symbolic link, not followed";
// A folder gone from its folder on the server (moved or deleted, not told apart) or moved (a
// record in it answered), kept as it holds files not sent.
inline constexpr char kHoldsFilesNotSent[] =
    "gone from its folder on the server, it holds files not sent";
inline constexpr char kMovedHoldsFilesNotSent[] = "moved on the server, it holds files not sent";
// Followed by what could not be read.
inline constexpr char kUnreadable[] = "deleted on the server, but it cannot be read: ";
inline constexpr char kGoneInFolderGoneHere[] =
    "gone from its folder on the server while the folder was removed or renamed here: still "
    "held, applied here once the folder is back";
// A file kept here as its folder went: changed here or never sent, the folder gone from its
// folder on the server or known moved.
inline constexpr char kChangedInGoneFolder[] =
    "changed here, its folder gone from its folder on the server";
inline constexpr char kNeverSentInGoneFolder[] =
    "never sent, its folder gone from its folder on the server";
inline constexpr char kChangedInMovedFolder[] = "changed here, its folder moved on the server";
inline constexpr char kNeverSentInMovedFolder[] = "never sent, its folder moved on the server";

// Why a copy deleted here is let go with nothing deleted on the server: a "let go" line is
// "let go (<why>) <path>".
inline constexpr char kFiledElsewhere[] =
    "deleted here, its record is filed in another folder: not deleted on the server";
// Its record deleted on the server by another.
inline constexpr char kGoneFromServer[] = "deleted here, its record already deleted on the server";
// Its record gone from its folder on the server (moved or deleted) too: nothing removed here.
inline constexpr char kGoneFromFolderToo[] =
    "deleted here, its record gone from its folder on the server too";
// A local deletion not sent since the record changed on the server after it was listed.
inline constexpr char kChangedBeforeDeletion[] =
    "deleted here, but changed on the server before its deletion went: not deleted, it comes "
    "back next run";
// A folder the server moved or deleted whose changed documents did not all go up.
inline constexpr char kChangesNotSentInMovedFolder[] =
    "gone from its folder on the server, its changes not all sent: tried again next run";
// A folder the server moved or deleted holding a change whose record is gone: its own pass
// sends it as new there.
inline constexpr char kChangeGoesUpAsNewInMovedFolder[] =
    "gone from its folder on the server, a change there whose record is gone goes up as new";
// A folder the server moved or deleted holding files never sent: its own pass sends them as new
// there, unless a read of its record proved it deleted.
inline constexpr char kNewFilesGoUpInMovedFolder[] =
    "gone from its folder on the server, files never sent there go up as new";
// A folder the server moved or deleted in which a new document's upload got no answer.
inline constexpr char kUploadUnknownInMovedFolder[] =
    "gone from its folder on the server, an upload there not known made: its listing decides";

// The start of a "let go" line for `why`, up to its path.
inline std::string LetGoLine(std::string_view why) {
    return "let go (" + std::string(why) + ") ";
}

// The start of a "kept" line for `why`, up to its path.
inline std::string KeptLine(std::string_view why) {
    return "kept (" + std::string(why) + ") ";
}

}  // namespace synchost::report
