#pragma once
// Marks a host keeps on a folder's map for what it does not finish at once:
//   - sending: the files of the folder whose upload as a new document was started and may
//     have reached the service (no answer came, or a failure after the body went): the service
//     may hold their record although the run never heard back. A later listing takes such a
//     record up as the file's, on the conditions of `TakesUp`, instead of downloading it
//     beside the file and sending the file again. A refusal before the file was sent takes the
//     mark off.
//   - placing: the downloads of records new to the folder being moved into place, each with its
//     record (its identity and map), its revision, the hash of its bytes and the moved file's
//     inode, so that a run that stopped between the move and its journal line holds a file
//     that is still that one, or holds those bytes, as that revision's copy next time (the
//     decision then brings down what the server has since, or the deletion checks go on).
//   - removing: the children whose copies the host removes because the server proved them
//     gone, marked before anything is removed, so that a run that stopped half way finishes the
//     removal instead of taking it for the user's deletions.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "synchost/HostPropertyMap.h"

namespace synchost {

struct SendingMark {
    std::string hash{};   // the content hash of the bytes sent; empty for a mark of old
    std::string after{};  // the newest server update time seen before it was sent, or empty
    // The complete listings of the folder since, that did not list its record.
    int misses = 0;
    // The name the file was sent under, when it was renamed here since; empty when the mark's.
    std::string sentAs{};
};

// A marked file is sent again only after this many complete listings of its folder missed
// its record: one listing may miss a record that is there (a search index that lags).
inline constexpr int kListingsBeforeSendingAgain = 2;

// One more complete listing of the folder of `folderMap` missed the records of its marks.
void CountMisses(HostPropertyMap& folderMap);

// File name -> mark.
using SendingMarkMap = std::map<std::string, SendingMark>;

SendingMarkMap SendingMarks(const HostPropertyMap& folderMap);
// Marks `marks` on `folderMap`, none when empty.
void SetSendingMarks(HostPropertyMap& folderMap, const SendingMarkMap& marks);

// What the listing tells of a record not held in the folder.
struct ListedRecord {
    std::string fileName;  // as the filter names it (UTF-8)
    std::string hash;      // of its bytes
    std::string updated;   // its update time (RevisionTime of its revision)
    std::string creator;   // who made it, as the filter names the user; empty when not known
    std::string user;      // the user of this run, as the filter names them
};

// True when the record could be the one an upload of the file `name` marked with `mark` made:
// the bytes sent, the name the filter gives a record of that file (as it was sent), made by
// this user (known),
// and not older than the mark. A file whose mark has no hash (of old) is compared by the
// caller.
bool TakesUp(const std::string& name, const SendingMark& mark, const ListedRecord& record);

// The name the filter gives the record of a new document from the file `name`: characters a
// name may not hold become blanks, blanks at either end go, a name that is empty or begins with
// "." gets "Untitled" in front; its title is what comes before the last ".", and the extension
// after it, lower-cased, follows the title when there is one.
std::string RecordNameOf(const std::string& name);

struct PlacingMark {
    std::string hash{};       // of the bytes moved there
    std::string revision{};   // the server's revision they are; empty for a mark of old
    std::string record{};     // the record's identity (RecordIdentity); empty for a mark of old
    Json::Value map{};        // the record's map as listed (HostPropertyMap::ToJson); null of old
    std::uint64_t inode = 0;  // of the file moved there; 0 when not known
};

// File name -> the download being moved there.
using PlacingMarkMap = std::map<std::string, PlacingMark>;

PlacingMarkMap PlacingMarks(const HostPropertyMap& folderMap);
void SetPlacingMarks(HostPropertyMap& folderMap, const PlacingMarkMap& marks);

// The names of the children being removed.
std::set<std::string> RemovingMarks(const HostPropertyMap& folderMap);
void SetRemovingMarks(HostPropertyMap& folderMap, const std::set<std::string>& names);

}  // namespace synchost
