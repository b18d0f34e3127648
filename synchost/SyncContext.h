#pragma once
// What the jobs of one sync run share: the filter and the shutdown informer it is called with,
// the state and the folder it is kept in, the report, and whether the run stops. A change that
// the state cannot keep stops the run, since what follows would be lost too; so does the
// destination removed or replaced meanwhile, whose state is then kept nowhere (a state written
// into a folder made again at its path would take every file held for one deleted there), and
// the state's own files removed (with what the destination holds, say), which are then not
// made again.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "hostapi/ILSShutdownInformer.h"
#include "hostapi/ILSSyncFilter2.h"
#include "platform/com/BstrT.h"
#include "synchost/HostState.h"
#include "synchost/LocalTree.h"
#include "synchost/SyncReport.h"

namespace synchost {

class SyncContext {
public:
    // The run over `state`, kept in the destination folder it was read from.
    SyncContext(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
                SyncReport& report);

    ILSSyncFilter2* Filter() const { return filter_; }
    ILSShutdownInformer* Informer() const { return informer_; }
    HostState& State() { return state_; }
    SyncReport& Report() { return report_; }
    // The destination, opened once (the state's folder, by the descriptor the state was read
    // through): every local path is reached through it, following no link. Open() first.
    const LocalTree& Tree() const { return *tree_; }

    // Opens the destination's tree; false (reported, the run stopped) when it cannot, or when
    // the destination's path no longer names the folder the state was read from.
    bool Open();

    // Each of these keeps a change and returns true once it is kept; false (reported, the run
    // stopped) when it cannot be, so that nothing that depends on it goes.
    // Writes the whole state, once there is one to keep: a first run keeps none until its
    // main folder's listing answered (its first folder pass), so that a run that fails before,
    // with a mistyped URL or location, binds the destination to neither.
    bool Save();
    // For a first run: nothing is kept until the main folder's listing answers.
    void KeepNothingUntilListed() { keepsNothingYet_ = true; }
    // True while a first run has kept nothing.
    bool KeptNothing() const { return keepsNothingYet_ && report_.FolderPasses() == 0; }
    // Keep in the state's journal: `folder` holds `item` as it is now.
    bool Keep(const HeldFolder& folder, const HeldItem& item);
    // `parent` holds `child` with its path and map as they are now.
    bool Keep(const HeldFolder& parent, const HeldFolder& child);
    // `folder` no longer holds the item or folder at `path`.
    bool Forget(const HeldFolder& folder, const std::string& path);
    // Keeps the map of `folder` (a mark on it) in the journal, or the state for the root.
    bool KeepFolderMap(const HeldFolder& folder);
    // Marks `folder` so that its next listing is a full one, kept at once: an incremental
    // listing would not list again what this run left undone.
    void ListInFullNextTime(HeldFolder& folder);
    // True when `folder` is marked so.
    static bool ListsInFull(const HeldFolder& folder);
    // Marks `folder` so while its pass runs (see FolderPasses), kept at once.
    void MarkWhilePassRuns(HeldFolder& folder);
    // Takes the mark off `folder` (kept with the folder's next keeping), unless this run wants
    // its next listing full (ListInFullNextTime).
    void PassDone(HeldFolder& folder);

    // The copy at `path`, of the record or folder with `map`, was removed as gone from its
    // folder on the server in this run.
    void NoteGoneFromFolder(const HostPropertyMap& map, const std::string& path);
    // The path of the copy removed so in this run whose record or folder `map` is (found in
    // another folder since: moved); empty when none.
    std::string GoneFromFolder(const HostPropertyMap& map) const;

    // The record with identity `record` was taken up in this run as a marked file's upload.
    void NoteTakenUp(const std::string& record) { takenUp_.insert(record); }
    bool TakenUp(const std::string& record) const { return takenUp_.contains(record); }

    // The hash of the first revision's bytes of the record with identity `record`, read in this
    // run; unset when not read, or its read failed.
    void NoteFirstRevision(const std::string& record, std::string hash) {
        firstRevisions_[record] = std::move(hash);
    }
    std::optional<std::string> FirstRevision(const std::string& record) const {
        const auto found = firstRevisions_.find(record);
        return found == firstRevisions_.end() ? std::nullopt : std::optional(found->second);
    }

    // The read of the record with identity `record` got the service's own error that may pass
    // (a 500) in this run, for the first time since a read of it was answered.
    void NoteReadError(const std::string& record) { readErrors_.insert(record); }
    bool ReadErrorNoted(const std::string& record) const { return readErrors_.contains(record); }

    // Reports a failure of `what` with the message that the filter left on `map` (may be null).
    void Failed(const std::string& what, const std::string& path, HRESULT hr, HostPropertyMap* map);
    // True once the run stops: shutdown asked for, the state not kept, or the destination gone.
    bool Stopping();
    bool Stopped() const { return stopped_; }
    // True while the destination is the folder the run opened; once it is not (reported, the
    // run stopped), false for the rest of the run.
    bool DestinationHere();
    // True when a change could not be kept in the state of a destination still here.
    bool StateNotKept() const { return stateNotKept_; }

private:
    // True while the state may be written: the destination here, and the state's files not
    // found removed (told once).
    bool Keeps();
    bool Journal(const std::function<bool(std::string&)>& change);
    // Reports that the state could not be kept, for `error`, and stops the run.
    void NotKept(const std::string& what, const std::string& error);

    ILSSyncFilter2* filter_;
    ILSShutdownInformer* informer_;
    HostState& state_;
    std::optional<LocalTree> tree_;
    // The folders (their paths) whose next listing this run wants full.
    std::set<std::string> wantedInFull_;
    // "UniqueId" -> path of the copies removed as gone from their folders.
    std::map<std::u16string, std::string> goneFromFolder_;
    // The identities of the records taken up in this run as marked files' uploads.
    std::set<std::string> takenUp_;
    // Identity -> the hash of its first revision's bytes, of the records whose read answered.
    std::map<std::string, std::string> firstRevisions_;
    // The identities of the records whose read first got the service's error in this run.
    std::set<std::string> readErrors_;
    SyncReport& report_;
    bool stopped_ = false;
    bool destinationGone_ = false;
    bool stateNotKept_ = false;
    bool keepsNothingYet_ = false;
};

// A side interface of the filter; null when it has none.
template <class I>
_com_ptr_t<I> Side(ILSSyncFilter2* filter) {
    I* side = nullptr;
    if (FAILED(filter->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&side)))) {
        side = nullptr;
    }
    return _com_ptr_t<I>(side, false);
}

// A BSTR of UTF-8 text.
inline _bstr_t Bstr(const std::string& utf8) {
    return _bstr_t(utf8.c_str());
}

// A text value of `map` (may be null); empty when absent.
std::u16string TextOf(const HostPropertyMap* map, const char16_t* name);

// The held folder below `folder` (or it) whose child `child` is; null when none.
const HeldFolder* ParentOf(const HeldFolder& folder, const HeldFolder& child);

}  // namespace synchost
