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
inline constexpr std::string_view kDeletedLocally = "deleted locally (gone from the server) ";
inline constexpr std::string_view kDeletedOnServer = "deleted on the server ";
inline constexpr std::string_view kConflict = "conflict (changed on both sides, kept as it is) ";
inline constexpr std::string_view kFailed = "FAILED ";
inline constexpr std::string_view kSummary = "summary: ";

// A file held back: not sent, for the reason that follows its path (a failure of the run).
inline constexpr std::string_view kHeldBack = "held back (not sent) ";

// Why a file or folder is kept: a "kept" line is "kept (<why>) <path>".
inline constexpr char kBroughtBack[] =
    "deleted here, but changed on the server since: brought back";
inline constexpr char kDeletionRefused[] =
    "its deletion refused by the server: it comes back next run";
inline constexpr char kNotAServerFolder[] =
    "not a folder of the server's: neither it nor what it holds is sent";
inline constexpr char kSentAsNew[] = "changed here, its record deleted on the server: sent as new";
inline constexpr char kNotARegularFile[] =
    "its record deleted on the server, but it is not a regular file here: left";
// A link is left where the server's deletion would remove what it stands for.
inline constexpr char kLinkLeft[] = "a symbolic link, not followed";
inline constexpr char kHoldsFilesNotSent[] = "deleted on the server, it holds files not sent";
// Followed by what could not be read.
inline constexpr char kUnreadable[] = "deleted on the server, but it cannot be read: ";
inline constexpr char kChangedInDeletedFolder[] = "changed here, its folder deleted on the server";
inline constexpr char kNeverSentInDeletedFolder[] = "never sent, its folder deleted on the server";

// The start of a "kept" line for `why`, up to its path.
inline std::string KeptLine(std::string_view why) {
    return "kept (" + std::string(why) + ") ";
}

}  // namespace synchost::report
