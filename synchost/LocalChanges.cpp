#include "synchost/LocalChanges.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "hostapi/ILSDeleteableSyncFilter.h"
#include "hostapi/ILSHeaderOnlySync.h"
#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/ContentHash.h"
#include "synchost/FolderMarks.h"
#include "synchost/ListedItems.h"
#include "synchost/LocalNames.h"
#include "synchost/NewDocumentType.h"
#include "synchost/ReportLines.h"

namespace synchost {
namespace {

// The extension of a file name, without its dot; empty when there is none.
std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// A time of the service's clock no later than now, for a file of `folder` sent now: the one its
// listing told (from the date of the service's answer, which no record's date can push ahead);
// empty from a service that does not tell it, and the record is then known by its bytes alone.
std::string ServiceClockBefore(const HeldFolder& folder) {
    return platform::Utf16ToUtf8(TextOf(folder.map, PropertyNames::KIVOServiceClock));
}

// Set on a held document's map once its deletion is sent, until its answer is known.
constexpr char16_t kDeletionSent[] = u"KIVOSyncHost.DeletionSent";

// Set on a held document's map while its last deletion got the service's own error that may
// come after it acted (a 500): a record the next listing finds still at the revision decided
// on was refused.
constexpr char16_t kDeletionAnswered[] = u"KIVOSyncHost.DeletionAnswered";
// Set with kDeletionSent: the other copies of its record held then, one path a line.
constexpr char16_t kDeletionSentBeside[] = u"KIVOSyncHost.DeletionSentBeside";

// Set on a held folder's map once a new document's upload into it proved its record deleted.
constexpr char16_t kFolderRecordGone[] = u"KIVOSyncHost.FolderRecordGone";

// A local file open to be sent, with the hash of the bytes that go: the filter reads that very
// file, so an edit saved in its place meanwhile goes up next time.
// A file to send: `file` as it was read, `copy` the bytes that go (a private copy, so that an
// edit made while they go cannot change them), `hash` the copy's.
struct Outgoing {
    OpenedFile file;
    OpenedFile copy;
    std::string hash;
};

// The file at held path `path`; none, with `message`, when it cannot be read or changes while
// it is.
std::optional<Outgoing> OpenToSend(const LocalTree& tree, const std::string& path,
                                   std::u16string& message) {
    std::string error;
    Outgoing outgoing{tree.OpenFile(path, error), {}, {}};
    if (outgoing.file.IsOpen()) {
        outgoing.copy = outgoing.file.PrivateCopy(error);
    }
    if (!outgoing.copy.IsOpen()) {
        message = platform::Utf8ToUtf16(error);
        return std::nullopt;
    }
    std::optional<std::string> hash = HashOf(outgoing.copy);
    if (!hash) {
        message = u"it cannot be read";
        return std::nullopt;
    }
    outgoing.hash = std::move(*hash);
    return outgoing;
}

// The filter's content hash of the bytes of `file`, as its conflict test compares them: the
// filter hashes a file already in place (a retrieval that skips the download). Empty when it
// cannot tell.
std::string FilterHashOf(ILSSyncFilter2* filter, const OpenedFile& file) {
    const auto retrieval = Side<ILSHeaderOnlySync>(filter);
    const HostMapPtr scratch = NewHostMap();
    if (retrieval == nullptr ||
        FAILED(retrieval->raw_RetrieveIndividualItemToPath(scratch, Bstr(file.FilterPath()),
                                                           nullptr, VARIANT_TRUE, Bstr("")))) {
        return {};
    }
    return platform::Utf16ToUtf8(TextOf(scratch, PropertyNames::QuellixFromServerETag));
}

// Notes `bytes` among the revisions of `item` sent without an answer; false when they are new
// there.
bool NoteSent(HeldItem& item, const SentBytes& bytes) {
    auto& sent = item.sentUnanswered;
    if (std::any_of(sent.begin(), sent.end(),
                    [&](const SentBytes& before) { return before.hash == bytes.hash; })) {
        return true;
    }
    sent.push_back(bytes);
    return false;
}

// The filter's hashes of the revisions of `item` sent without an answer, one a line.
std::u16string FilterHashesOf(const HeldItem& item) {
    std::string lines;
    for (const SentBytes& sent : item.sentUnanswered) {
        if (!sent.filterHash.empty()) {
            lines += (lines.empty() ? "" : "\n") + sent.filterHash;
        }
    }
    return platform::Utf8ToUtf16(lines);
}

// True when an upload that came to `outcome` sent nothing that the service made.
bool NothingMade(UploadOutcome outcome) {
    return outcome == UploadOutcome::Refused || outcome == UploadOutcome::Gone ||
           outcome == UploadOutcome::Conflict;
}

// True when the filter linked the item to a record of the server (after a failed upload too).
bool IsLinked(const HostPropertyMap& map) {
    return map.Str(PropertyNames::QuellixFromServerFileId).has_value() &&
           map.Str(PropertyNames::UniqueId).has_value();
}

// Gives each mark of `renamed` (its file missing here) to the file of `entries` (the folder at
// `folderPath`), neither held (`held`) nor marked in `marks`, that holds the bytes it sent.
void FollowRenamed(const LocalTree& tree, const std::string& folderPath,
                   const std::vector<LocalFolder::Entry>& entries,
                   const std::set<std::string>& held, SendingMarkMap renamed,
                   SendingMarkMap& marks) {
    for (const LocalFolder::Entry& entry : entries) {
        if (renamed.empty()) {
            return;
        }
        if (entry.file.kind != LocalFile::Kind::Regular || held.contains(entry.name) ||
            marks.contains(entry.name) || IsHostFileName(entry.name)) {
            continue;
        }
        const std::optional<StampedHash> stamped =
            StampedHashOf(tree, ChildPath(folderPath, entry.name));
        const auto from = std::find_if(renamed.begin(), renamed.end(), [&](const auto& mark) {
            const FileStamp& lettingGo = mark.second.lettingGo;
            return stamped && mark.second.hash == stamped->hash &&
                   (lettingGo.inode == 0 || IsSameFile(stamped->stamp, lettingGo));
        });
        if (from != renamed.end()) {
            SendingMark mark = from->second;
            mark.sentAs = mark.sentAs.empty() ? from->first : mark.sentAs;
            marks[entry.name] = mark;
            renamed.erase(from);
        }
    }
}

}  // namespace

LocalChanges::LocalChanges(SyncContext& context, MassDeletionGuard& guard)
    : context_(context), guard_(guard) {}

void LocalChanges::Send(HeldFolder& folder, const std::set<std::string>& conflicts,
                        const HeldBackFiles& heldBack, std::vector<FailedChange>& failed) {
    // A folder proven deleted by an earlier pass was let go by its folder's pass since, unless
    // it is back: asked again.
    if (FolderRecordGone(*folder.map)) {
        folder.map->SetBool(kFolderRecordGone, 0);
        context_.KeepFolderMap(folder);
    }
    // An item let go leaves at once: the guard counts a deletion sent once, not as missing too.
    for (std::size_t at = 0; at < folder.items.size();) {
        if (context_.Stopping()) {
            return;
        }
        if (SendHeld(folder, folder.items[at], conflicts, failed) == Outcome::LetGo) {
            folder.items.erase(folder.items.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            ++at;
        }
    }
    NameKeptConflicts(folder);
    SendNewFiles(folder, conflicts, heldBack);
}

LocalChanges::Outcome LocalChanges::SendHeld(HeldFolder& folder, HeldItem& item,
                                             const std::set<std::string>& conflicts,
                                             std::vector<FailedChange>& failed) {
    const LocalLook local = LookAtLocal(item, context_.Tree());
    if (local.file.kind == LocalFile::Kind::Link) {
        // Put where the document was: left as it is, no failure.
        context_.Report().Kept(item.path, report::kLinkLeft);
        return Outcome::Held;
    }
    if (!local.side) {
        if (!conflicts.contains(item.path)) {
            NotSent(item.path, local.file);
        }
        return Outcome::Held;
    }
    switch (DecideFor(item, local)) {
        case DocumentAction::Upload: {
            std::u16string message;
            const HRESULT hr = Upload(folder, item, message);
            if (UploadOutcomeOf(hr, *item.map) == UploadOutcome::Conflict) {
                context_.Report().Conflict(item.path);
            } else if (FAILED(hr)) {
                failed.push_back({item.path, hr, message});
            }
            return Outcome::Held;
        }
        case DocumentAction::DeleteThere:
            // A folder removed or renamed here while the run goes on is not driven: its files
            // are missing with it, not deleted.
            if (!context_.Tree().IsFolderHere(folder.path)) {
                context_.Report().HeldBack(item.path, report::kFolderGoneHere);
                return Outcome::Held;
            }
            // Asked right before it goes: files deleted here meanwhile count too, and hold it
            // back.
            if (const char* why = guard_.HoldsBack(item, deletionsSent_)) {
                context_.Report().HeldBack(item.path, why);
                return Outcome::Held;
            }
            return SendDeletion(folder, item);
        case DocumentAction::Conflict:
            if (!conflicts.contains(item.path)) {
                context_.Report().Conflict(item.path);
            }
            return Outcome::Held;
        case DocumentAction::ReadServer:
        case DocumentAction::Download:
        case DocumentAction::Restore:
            // A server change this listing did not list (a read that failed): the next
            // listing is a full one, and decides then.
            context_.ListInFullNextTime(folder);
            return Outcome::Held;
        default:
            return Outcome::Held;
    }
}

UploadOutcome LocalChanges::SendChange(const HeldFolder& folder, HeldItem& item) {
    std::u16string message;
    const HRESULT hr = Upload(folder, item, message);
    const UploadOutcome outcome = UploadOutcomeOf(hr, *item.map);
    if (outcome == UploadOutcome::Conflict) {
        context_.Report().Conflict(item.path);
    } else if (outcome != UploadOutcome::Made && outcome != UploadOutcome::Gone) {
        context_.Report().Failed(report::kChangeUpload, item.path, hr, message);
    }
    return outcome;
}

HRESULT LocalChanges::Upload(const HeldFolder& folder, HeldItem& item, std::u16string& message) {
    // A mark read after a failure is then this upload's, not one an earlier failure left.
    ClearUploadMarks(*item.map);
    // What goes up: an edit made while it goes goes up next time.
    const std::optional<Outgoing> sent = OpenToSend(context_.Tree(), item.path, message);
    if (!sent) {
        return E_FAIL;
    }
    // Kept before it goes: should its answer not come, the revision it makes is known later as
    // this host's own (by the listing, and by the filter's conflict test, which the bytes of
    // every such revision are given to), not another user's. Not kept, it does not go.
    const bool sentBefore =
        NoteSent(item, {sent->hash, FilterHashOf(context_.Filter(), sent->copy)});
    if (!context_.Keep(folder, item)) {
        if (!sentBefore) {
            item.sentUnanswered.pop_back();
        }
        message = platform::Utf8ToUtf16(report::kMarkNotKept);
        return E_ABORT;
    }
    HostPropertyMap* map = item.map;
    map->SetStr(PropertyNames::KIVOSentUnanswered, FilterHashesOf(item));
    map->SetBool(PropertyNames::QuellixMessageIsUnchanged, 0);
    map->SetBool(PropertyNames::QuellixIsContentChanged, 1);
    const HRESULT hr = context_.Filter()->raw_UpdateDocument(Bstr(sent->copy.FilterPath()),
                                                             Bstr(LeafName(item.path)), 0, map);
    map->Remove(PropertyNames::KIVOSentUnanswered);
    if (FAILED(hr)) {
        message = TextOf(map, PropertyNames::QuellixSyncIssueMessage);
        if (!sentBefore && NothingMade(UploadOutcomeOf(hr, *map))) {
            item.sentUnanswered.pop_back();
            context_.Keep(folder, item);
        }
        return hr;
    }
    map->SetBool(PropertyNames::QuellixMessageIsUnchanged, 1);
    map->SetBool(PropertyNames::QuellixIsContentChanged, 0);
    // The revision the service answered holds what went up: the next listing finds it in step.
    item.base = item.server = {ServerRevisionOf(*map), sent->hash};
    item.sentUnanswered.clear();
    item.stamp = sent->file.Stamp();
    item.stampHash = sent->hash;
    context_.Keep(folder, item);
    context_.Report().Uploaded(item.path, false);
    return S_OK;
}

bool LocalChanges::FolderRecordGone(const HostPropertyMap& map) {
    return map.Bool(kFolderRecordGone).value_or(0) != 0;
}

bool LocalChanges::DeletionSent(const HostPropertyMap& map) {
    return map.Bool(kDeletionSent).value_or(0) != 0;
}

bool LocalChanges::DeletionAnswered(const HostPropertyMap& map) {
    return map.Bool(kDeletionAnswered).value_or(0) != 0;
}

std::set<std::string> LocalChanges::CopiesBesideDeletion(const HostPropertyMap& map) {
    std::set<std::string> paths;
    std::istringstream lines(platform::Utf16ToUtf8(map.Str(kDeletionSentBeside).value_or(u"")));
    for (std::string line; std::getline(lines, line);) {
        paths.insert(line);
    }
    return paths;
}

void LocalChanges::ClearDeletionMarks(HostPropertyMap& map) {
    map.Remove(kDeletionSent);
    map.Remove(kDeletionSentBeside);
    map.Remove(kDeletionAnswered);
}

void LocalChanges::SeenOnServer(const HeldFolder& folder, HeldItem& item) {
    // One sent in this run may have gone after the listing that found the record.
    if ((DeletionSent(*item.map) || DeletionAnswered(*item.map)) &&
        !deletionsTried_.contains(item.path)) {
        ClearDeletionMarks(*item.map);
        context_.Keep(folder, item);
    }
}

void LocalChanges::NameKeptConflicts(HeldFolder& folder) {
    std::set<std::string> kept = KeptConflicts(*folder.map);
    const std::size_t marked = kept.size();
    // One whose file is gone is settled; one in a folder held again is that folder's.
    std::erase_if(kept, [&](const std::string& path) {
        const std::size_t end = path.find('/', folder.path.empty() ? 0 : folder.path.size() + 1);
        return Holds(folder, path.substr(0, end)) ||
               context_.Tree().LookAt(path).kind != LocalFile::Kind::Regular;
    });
    for (const std::string& path : kept) {
        context_.Report().Conflict(path);
    }
    if (kept.size() != marked) {
        SetKeptConflicts(*folder.map, kept);
        context_.KeepFolderMap(folder);
    }
}

LocalChanges::Outcome LocalChanges::SendDeletion(HeldFolder& folder, const HeldItem& item) {
    const auto deleteable = Side<ILSDeleteableSyncFilter>(context_.Filter());
    // Kept before it goes: should its answer be lost, the run that finds the record gone knows
    // the deletion as this host's own.
    const bool sentBefore = DeletionSent(*item.map);
    if (!sentBefore) {
        item.map->SetBool(kDeletionSent, 1);
        MarkCopiesBeside(item);
        if (!context_.Keep(folder, item)) {
            item.map->SetBool(kDeletionSent, 0);
            item.map->Remove(kDeletionSentBeside);
            context_.Report().HeldBack(item.path, report::kDeletionMarkNotKept);
            return Outcome::Held;
        }
    }
    deletionsTried_.insert(item.path);
    BSTR message = nullptr;
    const HRESULT hr =
        deleteable == nullptr ? E_NOINTERFACE : deleteable->raw_DeleteItem(item.map, &message);
    const _bstr_t messageText(message, false);
    if (hr == LS_E_NOT_CHECKED) {
        // Nothing sent: the next run decides.
        context_.Report().HeldBack(
            item.path,
            report::DeletionNotChecked(platform::Utf16ToUtf8(platform::View(messageText))));
        if (!sentBefore) {
            item.map->SetBool(kDeletionSent, 0);
            item.map->Remove(kDeletionSentBeside);
            context_.Keep(folder, item);
        }
        return Outcome::Held;
    }
    if (hr == LS_E_CHANGED_ON_SERVER) {
        // Revised on the server since the decision: nothing deleted. The next listing lists it
        // again, and its revision comes back.
        context_.Report().Kept(item.path, report::kChangedBeforeDeletion);
        context_.ListInFullNextTime(folder);
        ClearDeletionMarks(*item.map);
        context_.Keep(folder, item);
        return Outcome::Held;
    }
    if (FAILED(hr)) {
        return DeletionFailed(folder, item, hr, platform::View(messageText));
    }
    if (hr == LS_S_NOT_FILED_HERE) {
        // A stale copy: its record is filed elsewhere, and stays as it is.
        context_.Report().LetGo(item.path, report::kFiledElsewhere);
    } else if (hr == LS_S_GONE_FROM_SERVER && !sentBefore) {
        // Deleted on the server by another.
        context_.Report().LetGo(item.path, report::kGoneFromServer);
    } else {
        // Deleted now, or by this host's deletion whose answer was lost.
        context_.Report().DeletedOnServer(item.path);
        ++deletionsSent_;
    }
    context_.Forget(folder, item.path);
    return Outcome::LetGo;
}

void LocalChanges::MarkCopiesBeside(const HeldItem& item) {
    // Found gone later, its record is not taken for moved to one of them: a file put back here
    // is the user's.
    std::string lines;
    for (const std::string& other : OtherCopies(context_.State().Root(), *item.map, item.path)) {
        lines += (lines.empty() ? "" : "\n") + other;
    }
    if (!lines.empty()) {
        item.map->SetStr(kDeletionSentBeside, platform::Utf8ToUtf16(lines));
    }
}

LocalChanges::Outcome LocalChanges::DeletionFailed(HeldFolder& folder, const HeldItem& item,
                                                   HRESULT hr, std::u16string_view message) {
    // Where the service did not answer, the line says so, after what came instead.
    const bool serviceAnswered = hr == LS_E_REFUSED_BY_SERVICE || hr == LS_E_SERVICE_ERROR;
    std::u16string why(message);
    if (!serviceAnswered) {
        const std::u16string unanswered = platform::Utf8ToUtf16(report::kDeletionUnanswered);
        why = why.empty() ? unanswered : why + u": " + unanswered;
    }
    context_.Report().Failed("deletion on the server of", item.path, hr, why);
    if (hr == LS_E_REFUSED_BY_SERVICE) {
        // Refused before the service acted, the record stays: the item is let go, so that the
        // next run brings its document back. The mark is kept before the item is let go: a run
        // that stops between the two must still list the folder in full.
        context_.Report().Kept(item.path, report::kDeletionRefused);
        context_.ListInFullNextTime(folder);
        context_.Forget(folder, item.path);
        return Outcome::LetGo;
    }
    // The service's own error may come after it acted: the next run's listing, a full one,
    // tells. A record still filed at the revision decided on was refused, and its document
    // comes back (ListedItems); one gone was this host's deletion. Any other answer is none:
    // tried again next run.
    const bool answered = hr == LS_E_SERVICE_ERROR;
    if (answered) {
        context_.ListInFullNextTime(folder);
    }
    if (answered != DeletionAnswered(*item.map)) {
        item.map->SetBool(kDeletionAnswered, answered ? 1 : 0);
        context_.Keep(folder, item);
    }
    return Outcome::Held;
}

SendingMarkMap LocalChanges::FollowMarks(HeldFolder& folder) {
    std::set<std::string> held;
    for (const HeldItem& item : folder.items) {
        held.insert(LeafName(item.path));
    }
    // A mark goes with its file, once held or gone here; a file renamed here takes its mark
    // along (found by its bytes), so that it is not sent a second time. A mark whose file was
    // being let go stays only with that very file: another one here, new with the same bytes
    // or at the same name, is the user's (the run that marked it stopped after the removal).
    // A folder removed or renamed here while the run goes on takes its files along, not away:
    // their marks stay while it is not here, or its files cannot be listed (it is looked at
    // after them).
    SendingMarkMap marks = SendingMarks(*folder.map);
    const SendingMarkMap before = marks;
    SendingMarkMap renamed;
    std::erase_if(marks, [&](const auto& mark) {
        const LocalFile file = context_.Tree().LookAt(ChildPath(folder.path, mark.first));
        if (file.kind == LocalFile::Kind::Missing && !mark.second.hash.empty() &&
            !held.contains(mark.first)) {
            renamed.insert(mark);
        }
        const bool another =
            mark.second.lettingGo.inode != 0 && !IsSameFile(file.stamp, mark.second.lettingGo);
        return held.contains(mark.first) || file.kind != LocalFile::Kind::Regular || another;
    });
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    if (!context_.Tree().IsFolderHere(folder.path) ||
        (!renamed.empty() && !context_.Tree().List(folder.path, entries, error))) {
        return before;
    }
    FollowRenamed(context_.Tree(), folder.path, entries, held, std::move(renamed), marks);
    SetSendingMarks(*folder.map, marks);
    return marks;
}

void LocalChanges::SendNewFiles(HeldFolder& folder, const std::set<std::string>& conflicts,
                                const HeldBackFiles& heldBack) {
    std::set<std::string> held;
    for (const HeldItem& item : folder.items) {
        held.insert(LeafName(item.path));
    }
    const SendingMarkMap marks = FollowMarks(folder);
    // A folder the filter marks so takes no document (a classification, say).
    const bool takesDocuments =
        folder.map->Bool(PropertyNames::QuellixNoDocsAllowed).value_or(0) == 0;
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    if (!context_.Tree().List(folder.path, entries, error)) {
        context_.Report().Failed("folder (" + error + ")", folder.path, E_FAIL, {});
        return;
    }
    for (const LocalFolder::Entry& entry : entries) {
        const std::string& name = entry.name;
        const LocalFile& file = entry.file;
        if (context_.Stopping() || IsHostFileName(name) || held.contains(name) ||
            file.kind == LocalFile::Kind::Missing) {
            continue;
        }
        const std::string path = ChildPath(folder.path, name);
        // A marked file that stands as a conflict with its record is named as one, not sent.
        if (conflicts.contains(path)) {
            continue;
        }
        if (file.kind == LocalFile::Kind::Folder) {
            // Folders are not driven: one the server does not list stays here, and is told of.
            if (!Holds(folder, path)) {
                context_.Report().Kept(path, report::kNotAServerFolder);
            }
            continue;
        }
        if (file.kind != LocalFile::Kind::Regular) {
            // A held folder that became a link is told of by its own pass.
            if (!Holds(folder, path)) {
                NotSent(path, file);
            }
        } else if (!takesDocuments) {
            context_.Report().Failed("upload of", path, E_FAIL,
                                     u"not sendable: the folder takes no documents");
        } else if (const auto held = heldBack.find(name); held != heldBack.end()) {
            context_.Report().HeldBack(path, held->second);
        } else if (SendNewFile(folder, path) == UploadOutcome::Refused &&
                   FolderRecordGone(*folder.map)) {
            context_.Report().Kept(path, report::kNeverSentInGoneFolder);
        }
    }
}

UploadOutcome LocalChanges::SendNewFile(HeldFolder& folder, const std::string& path,
                                        const std::function<void()>& marked) {
    const std::string name = LeafName(path);
    const HostMapPtr map = NewHostMap();
    map->SetStr(PropertyNames::TagMessageClass,
                platform::Utf8ToUtf16("IPM.Document." + ExtensionOf(name)));
    HRESULT hr =
        StampNewDocumentType(context_.Filter(), context_.State().Root().map, folder.map, map);
    if (hr == kNoDocumentRecordType) {
        context_.Report().Failed("upload of", path, hr,
                                 u"not sendable: the folder takes no document record type");
        return UploadOutcome::Refused;
    }
    if (FAILED(hr)) {
        context_.Failed("upload of", path, hr, map);
        return UploadOutcome::Unanswered;
    }
    std::u16string message;
    const std::optional<Outgoing> outgoing = OpenToSend(context_.Tree(), path, message);
    if (!outgoing) {
        context_.Report().Failed("upload of", path, E_FAIL, message);
        return UploadOutcome::Unanswered;
    }
    // Marked before it goes: the service may make the record and the run never hear of it.
    // Not kept, it does not go.
    SendingMarkMap marks = SendingMarks(*folder.map);
    const SendingMarkMap marksBefore = marks;
    marks[name] = {outgoing->hash, ServiceClockBefore(folder), {}};
    SetSendingMarks(*folder.map, marks);
    if (!context_.KeepFolderMap(folder)) {
        SetSendingMarks(*folder.map, marksBefore);
        context_.Report().Failed("upload of", path, E_ABORT,
                                 platform::Utf8ToUtf16(report::kMarkNotKept));
        return UploadOutcome::Unanswered;
    }
    if (marked) {
        marked();
    }
    if (context_.Stopping()) {
        return UploadOutcome::Unanswered;
    }
    HeldItem sent{
        .path = path, .map = map, .stamp = outgoing->file.Stamp(), .stampHash = outgoing->hash};
    hr = context_.Filter()->raw_AddNewDocument(Bstr(outgoing->copy.FilterPath()), Bstr(name), 0,
                                               map);
    if (FAILED(hr)) {
        return NewFileFailed(folder, path, hr, map, sent);
    }
    marks.erase(name);
    SetSendingMarks(*folder.map, marks);
    sent.base = sent.server = {ServerRevisionOf(*map), outgoing->hash};
    folder.items.push_back(std::move(sent));
    context_.Keep(folder, folder.items.back());
    context_.Report().Uploaded(path, true);
    if (const std::u16string filedIn = TextOf(map, PropertyNames::KIVOFiledIn); !filedIn.empty()) {
        LetGoFiledElsewhere(folder, platform::Utf16ToUtf8(filedIn));
    }
    return UploadOutcome::Made;
}

void LocalChanges::LetGoFiledElsewhere(HeldFolder& folder, const std::string& where) {
    // Held first: a run stopped before its copy goes finds it gone from this folder, and a
    // copy deleted here is let go, not deleted there.
    const HeldItem& item = folder.items.back();
    const std::string path = item.path;
    std::string error;
    if (context_.Stopped() || !context_.Tree().RemoveFile(path, item.stamp, error)) {
        return;
    }
    context_.Forget(folder, path);
    folder.items.pop_back();
    context_.Report().Moved(path, "filed in \"" + where + "\" on the server");
}

UploadOutcome LocalChanges::NewFileFailed(HeldFolder& folder, const std::string& path, HRESULT hr,
                                          const HostMapPtr& map, const HeldItem& sent) {
    // Refused as its folder is deleted on the server: an answer, the caller keeps it here.
    const bool folderGone = map->Bool(PropertyNames::KIVOFolderGone).value_or(0) != 0;
    if (!folderGone) {
        context_.Failed("upload of", path, hr, map);
    }
    const bool linked = IsLinked(*map);
    const UploadOutcome outcome = UploadOutcomeOf(hr, *map);
    if (!linked && outcome != UploadOutcome::Refused) {
        return UploadOutcome::Unanswered;  // it may have reached the service: the mark stays
    }
    SendingMarkMap marks = SendingMarks(*folder.map);
    marks.erase(LeafName(path));
    SetSendingMarks(*folder.map, marks);
    if (folderGone) {
        folder.map->SetBool(kFolderRecordGone, 1);
    }
    if (!linked) {
        context_.KeepFolderMap(folder);
        return outcome;
    }
    // The record holds what the service took, which may not be the file: the file goes up
    // again as a revision of that record.
    HeldItem item = sent;
    item.base = item.server = {ServerRevisionOf(*map), {}};
    folder.items.push_back(std::move(item));
    context_.Keep(folder, folder.items.back());
    context_.Report().Note(path + ": its record was made; it goes up again as a revision of it");
    return UploadOutcome::Unanswered;  // what the record holds is not known yet
}

void LocalChanges::NotSent(const std::string& path, const LocalFile& file) {
    const std::u16string reason =
        file.kind == LocalFile::Kind::Link         ? u"a symbolic link is not followed"
        : file.kind == LocalFile::Kind::Unreadable ? platform::Utf8ToUtf16(file.error)
                                                   : u"not a regular file";
    context_.Report().Failed("upload of", path, E_FAIL, reason);
}

}  // namespace synchost
