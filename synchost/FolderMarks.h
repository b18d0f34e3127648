#pragma once
// Marks a host keeps on a folder's map for what it does not finish at once:
//   - sending: the files of the folder whose upload as a new document was started and has not
//     been answered with its record (no answer came, or any failure once the body may have
//     gone: a service error may come after the record was made). The next complete listing of
//     the folder (and a second one, should it find none) answers whether the upload made a
//     record: one this user made since the mark that held the bytes sent when it was made, or
//     one under the file's name whose reads the service refuses, is taken up as the file's
//     (`PairSent`); none means the file goes again. A refusal before the
//     file was sent takes the mark off. A file whose copy goes for a record found elsewhere is
//     named on its mark (its stamp) before the copy is removed.
//   - placing: the downloads of records new to the folder being moved into place, each with its
//     record (its identity and map), its revision, the hash of its bytes and the moved file's
//     inode, so that a run that stopped between the move and its journal line holds a file
//     that is still that one, or holds those bytes, as that revision's copy next time (the
//     decision then brings down what the server has since, or the deletion checks go on).
//   - removing: the children whose copies the host removes because the server proved them
//     gone, marked before anything is removed, so that a run that stopped half way finishes the
//     removal instead of taking it for the user's deletions.
//   - kept conflicts: the files of a sub-folder let go as moved on the server whose change met
//     another revision of their record there: kept here, and named as conflicts each run.
//   - read errors (on the root's map): the records whose last read the service answered with
//     its own error that may pass (a 500), so that a second such answer is its refusal.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "synchost/FileStamp.h"
#include "synchost/HostPropertyMap.h"

namespace synchost {

struct SendingMark {
    std::string hash{};  // the content hash of the bytes sent; empty for a mark of old
    // A time of the service's clock no later than when the file was sent; empty for a mark of
    // old, or one made while the service's answers carried no date.
    std::string after{};
    // The name the file was sent under, when it was renamed here since; empty when the mark's.
    std::string sentAs{};
    // The file whose copy is being removed for a record found elsewhere, marked before it goes
    // (inode 0: none): only that very file, here or renamed, stands for the mark; a run that
    // stops after the removal takes no other file for it.
    FileStamp lettingGo{};
};

// File name -> mark.
using SendingMarkMap = std::map<std::string, SendingMark>;

SendingMarkMap SendingMarks(const HostPropertyMap& folderMap);
// Marks `marks` on `folderMap`, none when empty.
void SetSendingMarks(HostPropertyMap& folderMap, const SendingMarkMap& marks);

// What the listing tells of a record not held in the folder.
struct ListedRecord {
    std::string fileName;  // as the filter names it (UTF-8)
    std::string hash;      // of its bytes; empty when they could not be read
    std::string created;   // when it was made ("KIVO.ServerCreated"); empty when not known
    std::string creator;   // who made it (the identity of the user); empty when not known
    std::string user;      // the user of this run (the same kind of identity)
    int revision = 0;      // its revision number; 0 when not known
    // Its bytes could not be read, for a failure that may pass (not a refusal of the read):
    // they may be the bytes sent.
    bool readLater = false;
    // Of a record revised since it was made: the hash of its first revision's bytes, read from
    // the service; unset when they could not be read (no revisions given, or the read failed).
    std::optional<std::string> firstHash{};
    // Its bytes could not be read, the service having refused the read (ServerRead::refused).
    bool readRefused = false;
};

// True when the upload of the file `name` marked with `mark` may have made `record`: made by
// this user, not before the mark (both known), and either its bytes read and its first revision
// holding the bytes sent (its bytes while at its first revision; once revised, its first
// revision's read, or, where that could not be read, it may be, but for a mark without a time,
// which asks no search to read it), or its bytes to be read later. A record whose read was
// refused is the file's candidate only under the name the file was sent as (RecordNameOf), and
// for a mark with a time: a file is never held back for ever by another document's unreadable
// record, nor sent beside its own. A mark of old, which knows no bytes, must be given the file's.
bool MayHaveMade(const std::string& name, const SendingMark& mark, const ListedRecord& record);

// Which marked files made which listed records.
struct SentPairs {
    std::map<std::string, std::size_t> taken;  // file name -> index of the record it made
    // Files that may have made a record, none surely theirs (several stand, or one whose bytes
    // are to be read later may be): they are neither taken up nor sent again.
    std::set<std::string> unsure;
    // Of `unsure`, those that a record whose bytes are to be read later may be the one of.
    std::set<std::string> unread;
};

// Marked files held back, neither taken up nor sent: file name -> why, as its report says.
using HeldBackFiles = std::map<std::string, std::string>;

// Pairs the marked files `marks` with the records of `records` that their uploads may have made.
// Where several stand for a file, or several files for a record, the bytes sent and then the name
// the filter gives the file (as it was sent) break the tie; a pair is made only where each is
// the other's one choice, or where files sent with the same bytes stand only for records that
// hold those bytes (any pairing of them loses nothing). A record whose read was refused stands
// only for the file whose name it bears, and is paired where each is the other's one choice,
// its bytes not known. A file none stands for made no record.
SentPairs PairSent(const SendingMarkMap& marks, const std::vector<ListedRecord>& records);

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

// The paths of the conflicts kept below the folder.
std::set<std::string> KeptConflicts(const HostPropertyMap& folderMap);
void SetKeptConflicts(HostPropertyMap& folderMap, const std::set<std::string>& paths);

// The identities of the records whose last read got the service's own error that may pass.
std::set<std::string> ReadErrors(const HostPropertyMap& folderMap);
void SetReadErrors(HostPropertyMap& folderMap, const std::set<std::string>& records);

}  // namespace synchost
