#pragma once
// A folder's local changes, sent after its listing and before the server's deletions are
// applied here: each held document's change or deletion as the three-way decision finds it
// (a deletion of a document whose record changed on the server since is not sent: the listing
// brought its revision back), then the new files. What goes up is a private copy of the bytes
// hashed, so that an edit made meanwhile goes up next time. A new file is marked on its folder
// before it goes up, so that a record its upload may have made is taken up later, not made
// twice; a new file's upload that failed after the service made the record links the file to
// it, and a file renamed here takes its mark along.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "synchost/FolderMarks.h"
#include "synchost/HeldDocument.h"
#include "synchost/MassDeletionGuard.h"
#include "synchost/SyncContext.h"
#include "synchost/UploadOutcome.h"

namespace synchost {

// A change that did not go up, reported once the folder's deletions are known (a change whose
// record is gone goes up as a new document instead).
struct FailedChange {
    std::string path;
    HRESULT hr;
    std::u16string message;
};

class LocalChanges {
public:
    // Each local deletion goes only while `guard` lets it.
    LocalChanges(SyncContext& context, MassDeletionGuard& guard);

    // Sends the local changes of `folder`, but for the conflicts found in its listing and the
    // marked files `heldBack` (reported with why); each local deletion only while the guard
    // lets it (one held back is reported). A marked file its listing found no record for goes
    // again. The changes that failed go to `failed`.
    void Send(HeldFolder& folder, const std::set<std::string>& conflicts,
              const HeldBackFiles& heldBack, std::vector<FailedChange>& failed);
    // Keeps the sending marks of `folder` that still stand for a file not held, a renamed
    // file's under its new name; returns them.
    SendingMarkMap FollowMarks(HeldFolder& folder);
    // Sends the file at `path` of `folder` as a new document; `marked`, when given, runs once
    // its sending mark is kept, right before it goes. What it came to: Made when its record holds
    // what went up, Refused when nothing was made (a failure reported, but where the folder is
    // proven deleted on the server: FolderRecordGone), Unanswered otherwise (also when it could
    // not be read, or the run stops).
    UploadOutcome SendNewFile(HeldFolder& folder, const std::string& path,
                              const std::function<void()>& marked = {});
    // True when a new document's upload into the folder with `map` was refused and a read of
    // the folder's own record proved it deleted on the server (not moved): nothing can go there.
    static bool FolderRecordGone(const HostPropertyMap& map);
    // True when the document with `map` is held since its deletion went to the server and got
    // no answer: its record found gone is this host's deletion.
    static bool DeletionSent(const HostPropertyMap& map);
    // True when the last deletion of the document with `map` got the service's own error that
    // may come after it acted (a 500): its record still filed at the revision decided on was
    // refused.
    static bool DeletionAnswered(const HostPropertyMap& map);
    // The paths of the other copies of its record held when the deletion of the document with
    // `map` went: stale, as the service deletes only a record filed in the document's folder.
    static std::set<std::string> CopiesBesideDeletion(const HostPropertyMap& map);
    // Takes the marks of a deletion sent off `map`: its record was seen on the server since.
    static void ClearDeletionMarks(HostPropertyMap& map);
    // Sends the change of `item` of `folder` as a revision of its record; what it came to (a
    // conflict or a failure reported; a record gone is the caller's).
    UploadOutcome SendChange(const HeldFolder& folder, HeldItem& item);
    // The record of `item` of `folder` is seen on the server in this run: a deletion of it
    // sent by an earlier run did not go.
    void SeenOnServer(const HeldFolder& folder, HeldItem& item);

private:
    // What becomes of a held document after its local change was dealt with.
    enum class Outcome { Held, LetGo };

    Outcome SendHeld(HeldFolder& folder, HeldItem& item, const std::set<std::string>& conflicts,
                     std::vector<FailedChange>& failed);
    // The change of `item`; S_OK, or the failure with the filter's message in `message`.
    HRESULT Upload(const HeldFolder& folder, HeldItem& item, std::u16string& message);
    Outcome SendDeletion(HeldFolder& folder, const HeldItem& item);
    // Marks on the document of `item`, whose deletion goes now, the other copies of its record
    // held (CopiesBesideDeletion).
    void MarkCopiesBeside(const HeldItem& item);
    // The deletion of `item` failed with `hr` and the filter's `message` (reported): refused
    // before the service acted, the item is let go and its document comes back next run; else
    // it is held, tried again next run unless the service's own error (a 500) proves it
    // refused by then.
    Outcome DeletionFailed(HeldFolder& folder, const HeldItem& item, HRESULT hr,
                           std::u16string_view message);
    // The new files of `folder`, but for the marked files `heldBack` (reported with why) and
    // those that stand as `conflicts`.
    void SendNewFiles(HeldFolder& folder, const std::set<std::string>& conflicts,
                      const HeldBackFiles& heldBack);
    // A new document's upload failed: the file stays marked, whatever the answer, unless the
    // filter refused it before sending; it is linked to a record the service made all the same.
    // A refusal whose folder was proven deleted is no failure: it marks the folder so
    // (FolderRecordGone), and the caller keeps the file here.
    UploadOutcome NewFileFailed(HeldFolder& folder, const std::string& path, HRESULT hr,
                                const HostMapPtr& map, const HeldItem& sent);
    // The record of the new document last held in `folder` was filed by the service in the
    // container `where` (a closed container's last part): its copy here goes, as a record
    // moved there does (a synced folder that holds it brings it down).
    void LetGoFiledElsewhere(HeldFolder& folder, const std::string& where);
    // Reports that what stands at `path` (not a regular file) is not sent.
    void NotSent(const std::string& path, const LocalFile& file);
    // Names the conflicts kept below `folder` (FolderMarks) whose files are still here.
    void NameKeptConflicts(HeldFolder& folder);

    SyncContext& context_;
    MassDeletionGuard& guard_;
    // The local deletions sent (and done) on the server in this run so far.
    int deletionsSent_ = 0;
    // The paths whose deletion went to the filter in this run.
    std::set<std::string> deletionsTried_;
};

}  // namespace synchost
