#pragma once
// What the stand-in host keeps between runs, in one JSON file at the top of the destination
// folder: the service URL and target it syncs, and the tree of folders and items it holds,
// each with its property map and its local path (relative to the destination, joined with
// "/"), items also with their base (the bytes and server revision both sides last agreed on),
// the server's latest revision, and the stamp and hash of their file as last looked at.
//
// The file is written whole to a new file that then replaces it, so that a run that stops
// leaves the previous state or the new one. Both files are reached through the destination
// folder opened once (its descriptor), never by its path: what stands at the path later is
// neither read nor written. Once the state file read or written there last, or the journal
// started there, is no longer there (removed with the folder's contents, say), nothing more
// is written there: a state made again would take the files it held for ones deleted here. A
// save replaces only that file (see ReplaceDurably), and the journal the run started goes too.
// Between two saves every change is kept as it happens in the journal beside it (StateJournal),
// which a load replays: a run that stops at any moment loses no download, folder or upload that it
// finished. A file whose paths would leave the destination or name anything but a direct child of
// their folder is damaged, and so refused. Neither file holds the user-info of the service URL, in
// whatever form the library wrote it (ServiceUserInfo): it is the given URL's again once read. One
// that an earlier version kept whole (MisreadUserInfo) is dropped as the files are read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "synchost/FileStamp.h"
#include "synchost/HostPropertyMap.h"
#include "synchost/LocalFolder.h"
#include "synchost/StateJournal.h"

namespace synchost {

// A revision of a document: the server's text that names it ("KIVO.ServerRevision") and the
// content hash of its bytes; each empty when not known.
struct DocumentRevision {
    std::string revision{};
    std::string hash{};

    bool operator==(const DocumentRevision&) const = default;
};

// Bytes sent as a revision of a document: their content hash, and the filter's hash of them
// (as its conflict test compares; empty when not known).
struct SentBytes {
    std::string hash{};
    std::string filterHash{};

    bool operator==(const SentBytes&) const = default;
};

struct HeldItem {
    std::string path{};
    HostMapPtr map{};
    FileStamp stamp{};          // of the local file when its bytes were last known
    std::string stampHash{};    // the content hash of those bytes; empty when not known
    DocumentRevision base{};    // what both sides last agreed on
    DocumentRevision server{};  // the server's latest revision seen, with its hash once read
    // The revisions sent whose answers did not come, until an answer or a listing settles
    // them: a server revision with their bytes is this host's own.
    std::vector<SentBytes> sentUnanswered{};
    // The server's revision whose download is being moved into place (empty when none): kept
    // before the move, so that a run that stopped before it kept the item takes a file holding
    // these bytes for that revision's copy.
    DocumentRevision placing{};
};

struct HeldFolder {
    std::string path{};  // "" for the destination itself
    HostMapPtr map{};
    std::vector<HeldItem> items{};
    std::vector<HeldFolder> folders{};
};

class HostState {
public:
    static constexpr std::string_view kFileName = ".kivo-sync-host.json";
    // What the state file of a destination claimed (DestinationLock) holds until its first save.
    static constexpr std::string_view kClaim = "{\"claimed by\": \"kivo-sync-host\"}\n";

    // Absent when there is no state file, or one that holds a claim; Unreadable when there is
    // one that cannot be read, or that is no regular file; Damaged when what it (or its
    // journal) holds is not a state (an empty file too).
    enum class Loaded { Absent, Read, Damaged, Unreadable };

    // A state of `serviceUrl` and `target` with an empty root map.
    HostState(std::string serviceUrl, std::string target);

    // Reads the state of the destination `folder`, open, at `destination` (which names it in
    // messages), and replays its journal into *this; Absent leaves it as it is. The state is
    // kept in that folder from now on. The service URL stays the one given when the file names
    // the same service (its user-info aside); otherwise it becomes the file's. `error` tells why
    // a file is damaged or unreadable.
    Loaded Load(const std::string& destination, const LocalFolder& folder, std::string& error);
    // The same for the folder at `destination`, opened by its path (Absent when there is none).
    Loaded Load(const std::string& destination, std::string& error);
    // Writes the state into its folder and ends its journal; false with `error` when it cannot,
    // or when its files are no longer there (see above).
    bool Save(std::string& error);
    // Writes the state into the folder at `destination`, opened by its path, which keeps it
    // from now on.
    bool Save(const std::string& destination, std::string& error);

    // The folder that keeps the state, and its path; not open before a load or save.
    const LocalFolder& Folder() const { return folder_; }
    const std::string& Destination() const { return destination_; }
    // True once its files were found no longer there: nothing more is written.
    bool FilesRemoved() const { return removed_; }

    // Journal a change made to the tree in its folder (saving first when it has not been saved
    // since it was loaded); false with `error` when it cannot, or when its files are no longer
    // there.
    // `folder` holds `item` as it is now (new or changed):
    bool Keep(const HeldFolder& folder, const HeldItem& item, std::string& error);
    // `parent` holds `child` with its path and map as they are now (its contents aside):
    bool Keep(const HeldFolder& parent, const HeldFolder& child, std::string& error);
    // `folder` no longer holds the item or folder at `path`:
    bool Forget(const HeldFolder& folder, const std::string& path, std::string& error);

    const std::string& ServiceUrl() const { return serviceUrl_; }
    const std::string& Target() const { return target_; }
    HeldFolder& Root() { return root_; }
    const HeldFolder& Root() const { return root_; }

private:
    // Keeps the state in the folder `folder` at `destination` from now on.
    void Bind(const std::string& destination, LocalFolder folder);
    // True while the state file read or written last (if any) and the journal started (if
    // any) are still at their names in the folder; false with `error` once either is not.
    bool FilesHere(std::string& error);
    // The state's file `name` was found removed or replaced: nothing more is written, and the
    // journal this run started is removed where it still is. False with `error`.
    bool Removed(std::string_view name, std::string& error);
    bool Journal(const Json::Value& entry, std::string& error);
    // Keeps the service URL given unless `stored`, a file's, names another service.
    void TakeServiceUrl(const std::string& stored);

    std::string serviceUrl_;
    std::string target_;
    HeldFolder root_;
    // Counts the saves, so that a journal tells which state it continues.
    std::uint64_t generation_ = 0;
    std::string destination_;  // of the last load or save
    LocalFolder folder_;       // that folder, open
    bool saved_ = false;       // since the last load
    // The inode of the state file read or written last in the folder; 0 when none.
    std::uint64_t fileInode_ = 0;
    bool removed_ = false;  // its files found no longer there
    StateJournal journal_;
};

// The path of a child named `name` of the folder at `folderPath`.
std::string ChildPath(const std::string& folderPath, const std::string& name);

// The last segment of a held path.
std::string LeafName(const std::string& path);

}  // namespace synchost
