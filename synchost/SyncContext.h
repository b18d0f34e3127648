#pragma once
// What the jobs of one sync run share: the filter and the shutdown informer it is called with,
// the state and the folder it is kept in, the report, and whether the run stops. A change that
// the state cannot keep stops the run, since what follows would be lost too.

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
    SyncContext(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
                std::string destination, SyncReport& report);

    ILSSyncFilter2* Filter() const { return filter_; }
    ILSShutdownInformer* Informer() const { return informer_; }
    HostState& State() { return state_; }
    SyncReport& Report() { return report_; }
    // The destination, opened once: every local path is reached through it, following no link.
    // Open() first.
    const LocalTree& Tree() const { return *tree_; }

    // Opens the destination; false (reported, the run stopped) when it cannot.
    bool Open();

    // Writes the whole state.
    void Save();
    // Keep in the state's journal: `folder` holds `item` as it is now.
    void Keep(const HeldFolder& folder, const HeldItem& item);
    // `parent` holds `child` with its path and map as they are now.
    void Keep(const HeldFolder& parent, const HeldFolder& child);
    // `folder` no longer holds the item or folder at `path`.
    void Forget(const HeldFolder& folder, const std::string& path);
    // Keeps the map of `folder` (a mark on it) in the journal, or the state for the root.
    void KeepFolderMap(const HeldFolder& folder);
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
    // True once the run stops: shutdown asked for, or the state not kept.
    bool Stopping();
    bool Stopped() const { return stopped_; }

private:
    void Journal(const std::function<bool(std::string&)>& change);

    ILSSyncFilter2* filter_;
    ILSShutdownInformer* informer_;
    HostState& state_;
    std::string destination_;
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
