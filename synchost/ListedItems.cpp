#include "synchost/ListedItems.h"

#include <algorithm>
#include <functional>

#include "hostapi/PropertyNames.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/text/CodePage.h"
#include "synchost/ContentHash.h"
#include "synchost/FolderMarks.h"
#include "synchost/LocalChanges.h"
#include "synchost/LocalNames.h"
#include "synchost/ReportLines.h"
#include "synchost/ServerRead.h"
#include "synchost/SideListing.h"

namespace synchost {
namespace {

// Says so when the record of `map`, now held at `path`, left another held folder this run.
void ReportIfMoved(SyncContext& context, const HostPropertyMap& map, const std::string& path) {
    if (const std::string from = context.GoneFromFolder(map); !from.empty()) {
        context.Report().Moved(from, path);
    }
}

// True when `now` is not what `before` found at a path.
bool ChangedSince(const LocalFile& before, const LocalFile& now) {
    return now.kind != before.kind ||
           (now.kind == LocalFile::Kind::Regular && now.stamp != before.stamp);
}

// What becomes of the held `item`, listed. A deletion the service answered with its own error
// whose record is still the revision it was decided on was refused: its document comes back.
DocumentAction DecideListed(const HeldItem& item, const LocalLook& local) {
    const DocumentAction action = DecideFor(item, local);
    return action == DocumentAction::DeleteThere && LocalChanges::DeletionAnswered(*item.map)
               ? DocumentAction::Restore
               : action;
}

}  // namespace

ListedItems::ListedItems(SyncContext& context, MassDeletionGuard& guard, bool firstRun)
    : context_(context), guard_(guard), firstRun_(firstRun) {}

void ListedItems::TakeUpPlaced(HeldFolder& folder) {
    synchost::TakeUpPlaced(context_, folder);
}

void TakeUpPlaced(SyncContext& context, HeldFolder& folder) {
    if (folder.map == nullptr) {
        return;
    }
    PlacingMarkMap marks = PlacingMarks(*folder.map);
    const std::size_t before = marks.size();
    std::erase_if(marks, [&](const auto& entry) {
        const auto& [name, mark] = entry;
        HostMapPtr map = NewHostMap();
        if (mark.record.empty() || mark.map.isNull() || !map->FromJson(mark.map)) {
            return false;  // of old: taken up when its record is listed
        }
        const std::string path = ChildPath(folder.path, name);
        const std::optional<StampedHash> here =
            Holds(folder, path) ? std::nullopt : StampedHashOf(context.Tree(), path);
        // The file moved there, edited in place since, is the copy too: its edit is a change.
        if (here &&
            (here->hash == mark.hash || (mark.inode != 0 && here->stamp.inode == mark.inode))) {
            HeldItem item{.path = path, .map = map, .stamp = here->stamp, .stampHash = here->hash};
            item.base = item.server = {mark.revision, mark.hash};
            folder.items.push_back(std::move(item));
            context.Keep(folder, folder.items.back());
            context.Report().Adopted(path);
        }
        // Not there, or another file: the run stopped before the move, or the file is another.
        return true;
    });
    if (marks.size() != before) {
        SetPlacingMarks(*folder.map, marks);
        context.KeepFolderMap(folder);
    }
}

void ListedItems::Sync(HeldFolder& folder, SHORT index, const SendingMarkMap& marks,
                       std::set<std::string>& conflicts) {
    const HostMapPtr listed = NewHostMap();
    if (const HRESULT hr = context_.Filter()->raw_GetItemBasicProps(index, listed); FAILED(hr)) {
        context_.Failed("item", folder.path, hr, listed);
        return;
    }
    HeldItem* held = FindHeld(folder.items, listed.GetInterfacePtr());
    if (held == nullptr) {
        Fetch(folder, index, listed, marks, conflicts);
        return;
    }
    held->map->CopyValuesFrom(*listed);
    SeeListed(*held, ServerRevisionOf(*listed));
    SyncHeld(folder, index, *held, conflicts);
}

void ListedItems::SyncHeld(HeldFolder& folder, SHORT index, HeldItem& item,
                           std::set<std::string>& conflicts) {
    LocalLook local = LookAtLocal(item, context_.Tree());
    if (!local.side) {
        return;  // not a document here: the folder's local changes tell of it
    }
    DocumentAction action = DecideListed(item, local);
    Read read;
    if (action == DocumentAction::ReadServer || action == DocumentAction::Download ||
        action == DocumentAction::Restore) {
        read = ReadServer(folder, index, item.map, item.path);
        if (!read.file.IsMade()) {
            return;
        }
        item.server.hash = read.hash;
        HashLocal(item, context_.Tree(), local);
        if (TakeOwnRevision(item)) {
            context_.Keep(folder, item);
        }
        if (TakeMadeRecord(item, FirstRevisionOf(folder, item))) {
            context_.Keep(folder, item);
            local = LookAtLocal(item, context_.Tree());
        }
        action = DecideListed(item, local);
    }
    Apply(folder, item, action, local, read.file, conflicts);
}

std::optional<std::string> ListedItems::FirstRevisionOf(const HeldFolder& folder,
                                                        const HeldItem& item) {
    const std::string identity = RecordIdentity(*item.map);
    std::optional<std::string> first = context_.FirstRevision(identity);
    const std::string uri = platform::Utf16ToUtf8(TextOf(item.map.GetInterfacePtr(), kRecordUri));
    // Read only for a record taken up before any read of it answered, revised since.
    if (first || item.base.revision != kSentUnanswered ||
        RevisionNumber(item.server.revision) < 2 || uri.empty() || context_.Stopping()) {
        return first;
    }
    first = ReadFirstRevision(context_, folder.path, uri);
    if (first) {
        context_.NoteFirstRevision(identity, *first);
    }
    return first;
}

ListedItems::Read ListedItems::ReadServer(HeldFolder& folder, SHORT index, HostPropertyMap* map,
                                          const std::string& path) {
    ServerRead read = ReadListedItem(context_, folder.path, index, map, path);
    if (!read.file.IsMade()) {
        context_.Report().Failed("download of (" + read.error + ")", path, E_FAIL, {});
        // An incremental listing would not list the record again.
        context_.ListInFullNextTime(folder);
        return Read{};
    }
    if (read.hr == S_OK) {
        // The filter keeps what it fetched as the item's server copy.
        if (const HRESULT written = context_.Filter()->raw_SetItemProperties(index, map);
            FAILED(written)) {
            context_.Failed("properties of", path, written, map);
        }
        if (!read.hash.empty()) {
            return Read{std::move(read.file), std::move(read.hash)};
        }
        context_.Report().Failed("download of (it cannot be read back)", path, E_FAIL, {});
        return Read{};
    }
    const HRESULT hr = read.hr;
    context_.Failed("download of", path, hr == S_FALSE ? E_FAIL : hr, map);
    // An incremental listing would not list the record again: the next one lists in full.
    ++failedReads_;
    context_.ListInFullNextTime(folder);
    Read failed;
    failed.refused = read.refused;
    return failed;
}

void ListedItems::Apply(HeldFolder& folder, HeldItem& item, DocumentAction action,
                        const LocalLook& local, DownloadFile& read,
                        std::set<std::string>& conflicts) {
    switch (action) {
        case DocumentAction::TakeServerRevision:
            item.base.revision = item.server.revision;
            context_.Keep(folder, item);
            return;
        case DocumentAction::TakeUp:
            item.base = item.server;
            context_.Keep(folder, item);
            return;
        case DocumentAction::Download:
        case DocumentAction::Restore:
            Replace(folder, item, local, read, conflicts);
            return;
        case DocumentAction::Conflict:
            Conflict(folder, item, conflicts);
            return;
        default:
            // In step, or a local change the folder's local changes send.
            return;
    }
}

void ListedItems::Replace(HeldFolder& folder, HeldItem& item, const LocalLook& local,
                          DownloadFile& read, std::set<std::string>& conflicts) {
    // The move replaces only the very file the decision looked at, or takes a place still
    // free: an edit made since is kept, and stands against the server's change.
    const std::optional<FileStamp> replacing = local.file.kind == LocalFile::Kind::Regular
                                                   ? std::optional(local.file.stamp)
                                                   : std::nullopt;
    if (guard_.HoldsBackPlacement(folder, item.path)) {
        return;
    }
    // Kept first: a run that stops between the move and the keeping of the item takes the file
    // up next time as this revision's copy.
    item.placing = item.server;
    context_.Keep(folder, item);
    if (context_.Stopped()) {
        return;
    }
    std::string error;
    const bool moved = read.MoveTo(LeafName(item.path), replacing, error);
    item.placing = {};
    if (!moved) {
        if (ChangedSince(local.file, context_.Tree().LookAt(item.path))) {
            Conflict(folder, item, conflicts);
        } else {
            context_.Report().Failed("download of (" + error + ")", item.path, E_FAIL, {});
        }
        return;
    }
    // Brought back where its deletion got the service's error: refused, while the record is the
    // revision it was decided on.
    const bool refused = local.file.kind == LocalFile::Kind::Missing &&
                         LocalChanges::DeletionAnswered(*item.map) &&
                         item.server.revision == item.base.revision;
    item.base = item.server;
    item.stamp = context_.Tree().LookAt(item.path).stamp;
    item.stampHash = item.server.hash;
    if (local.file.kind == LocalFile::Kind::Missing) {
        // Its record is there: no deletion of it went.
        LocalChanges::ClearDeletionMarks(*item.map);
    }
    context_.Keep(folder, item);
    context_.Report().Downloaded(item.path);
    if (local.file.kind == LocalFile::Kind::Missing) {
        context_.Report().Kept(
            item.path, refused ? report::kDeletionRefusedBroughtBack : report::kBroughtBack);
    }
}

void ListedItems::Conflict(HeldFolder& folder, HeldItem& item, std::set<std::string>& conflicts) {
    // The server's bytes stay known, so that the next pass need not read them again.
    context_.Keep(folder, item);
    if (conflicts.insert(item.path).second) {
        context_.Report().Conflict(item.path);
    }
}

void ListedItems::Fetch(HeldFolder& folder, SHORT index, const HostMapPtr& map,
                        const SendingMarkMap& marks, std::set<std::string>& conflicts) {
    const std::u16string serverName = TextOf(map.GetInterfacePtr(), u"FileName");
    const std::string landing = PathFor(context_, folder, serverName, false);
    Waiting waiting{map, ReadServer(folder, index, map.GetInterfacePtr(), landing), landing,
                    serverName, RecordOf(*map)};
    waiting.record.hash = waiting.read.hash;
    // A record whose read was refused is no marked file's but under its name: it holds no other
    // back. One that failed otherwise may be read next run, and may hold the bytes a marked file
    // sent.
    waiting.record.readLater = !waiting.read.file.IsMade() && !waiting.read.refused;
    waiting.record.readRefused = !waiting.read.file.IsMade() && waiting.read.refused;
    const bool maySent = std::any_of(marks.begin(), marks.end(), [&](const auto& mark) {
        return MayHaveMade(mark.first, mark.second, waiting.record);
    });
    std::string path = landing;
    const std::optional<DocumentRevision> own =
        waiting.read.file.IsMade() ? OwnCopy(folder, *map, landing, waiting.read, path)
                                   : std::nullopt;
    if (own) {
        HoldOwn(folder, map, *own, waiting.read, path, conflicts);
    } else if (maySent) {
        // Which marked file made it, if any, is known once the whole listing is.
        waiting_.push_back(std::move(waiting));
    } else if (waiting.read.file.IsMade()) {
        Land(folder, map, waiting.read, landing, serverName);
    }
}

void ListedItems::HoldOwn(HeldFolder& folder, const HostMapPtr& map, const DocumentRevision& own,
                          Read& read, const std::string& path, std::set<std::string>& conflicts) {
    // The file holds the revision `own` of the record: the one the listing shows, or one a
    // stopped run placed.
    Hold(folder, map, own.hash, path);
    HeldItem& held = folder.items.back();
    held.base = own;
    held.server = {ServerRevisionOf(*map), read.hash};
    context_.Keep(folder, held);
    context_.Report().Adopted(path);
    ReportIfMoved(context_, *map, path);
    if (own.revision != held.server.revision) {
        // The record changed since that revision was placed: decided as any held document,
        // with the server's bytes already read.
        const LocalLook local = LookAtLocal(held, context_.Tree());
        if (local.side) {
            Apply(folder, held, DecideFor(held, local), local, read.file, conflicts);
        }
    }
}

HeldBackFiles ListedItems::SettleSent(HeldFolder& folder, std::set<std::string>& conflicts) {
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    SendingMarkMap marks = SendingMarks(*folder.map);
    const SendingMarkMap here = synchost::MarksHere(context_, folder);
    std::vector<ListedRecord> records;
    for (const Waiting& record : waiting) {
        records.push_back(record.record);
    }
    const SentPairs pairs = PairSent(here, records);
    std::set<std::size_t> taken;
    for (const auto& [name, index] : pairs.taken) {
        taken.insert(index);
        marks.erase(name);
        SetSendingMarks(*folder.map, marks);
        TakeUpSent(folder, ChildPath(folder.path, name), here.at(name), waiting[index], conflicts);
    }
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        // A record that may be an unsure file's stays on the server alone until that is
        // settled: downloaded, it would be held, and the file sent again.
        const bool mayBeUnsure =
            std::any_of(pairs.unsure.begin(), pairs.unsure.end(), [&](const std::string& name) {
                return MayHaveMade(name, here.at(name), records[index]);
            });
        if (mayBeUnsure) {
            context_.ListInFullNextTime(folder);
        } else if (!taken.contains(index) && waiting[index].read.file.IsMade()) {
            Land(folder, waiting[index].map, waiting[index].read, waiting[index].landing,
                 waiting[index].serverName);
        }
    }
    HeldBackFiles heldBack;
    for (const std::string& name : pairs.unsure) {
        heldBack[name] =
            pairs.unread.contains(name) ? report::kRecordNotRead : report::kRecordsUnsure;
    }
    return heldBack;
}

SendingMarkMap ListedItems::MarksHere(const HeldFolder& folder) const {
    return synchost::MarksHere(context_, folder);
}

std::vector<std::string> OtherCopies(const HeldFolder& folder, const HostPropertyMap& map,
                                     const std::string& path) {
    std::vector<std::string> copies;
    const std::optional<std::u16string> id = UniqueIdOf(map);
    if (!id) {
        return copies;
    }
    const std::function<void(const HeldFolder&)> walk = [&](const HeldFolder& held) {
        for (const HeldItem& item : held.items) {
            if (item.path != path && UniqueIdOf(*item.map) == id) {
                copies.push_back(item.path);
            }
        }
        for (const HeldFolder& child : held.folders) {
            walk(child);
        }
    };
    walk(folder);
    return copies;
}

SendingMarkMap MarksHere(const SyncContext& context, const HeldFolder& folder) {
    SendingMarkMap here;
    for (auto [name, mark] : SendingMarks(*folder.map)) {
        const std::string path = ChildPath(folder.path, name);
        if (Holds(folder, path) || context.Tree().LookAt(path).kind != LocalFile::Kind::Regular) {
            continue;
        }
        if (mark.hash.empty()) {
            const std::optional<StampedHash> stamped = StampedHashOf(context.Tree(), path);
            if (!stamped) {
                continue;
            }
            mark.hash = stamped->hash;
        }
        here[name] = mark;
    }
    return here;
}

bool ListedItems::AwaitsRecord(const HeldFolder& folder, const HeldBackFiles& heldBack) const {
    const SendingMarkMap marks = SendingMarks(*folder.map);
    return std::any_of(marks.begin(), marks.end(), [&](const auto& mark) {
        const std::string path = ChildPath(folder.path, mark.first);
        return !heldBack.contains(mark.first) && !Holds(folder, path) &&
               context_.Tree().LookAt(path).kind == LocalFile::Kind::Regular;
    });
}

void ListedItems::TakeUpSent(HeldFolder& folder, const std::string& path, const SendingMark& mark,
                             Waiting& waiting, std::set<std::string>& conflicts) {
    context_.NoteTakenUp(RecordIdentity(*waiting.map));
    HeldItem item{.path = path, .map = waiting.map};
    item.server = {ServerRevisionOf(*waiting.map), waiting.read.hash};
    // What both sides agreed on is what went up: whatever the service or another user did to
    // the record since is a change there, and whatever was done to the file a change here. No
    // answer showed the server holding those bytes, so no download replaces the file from it,
    // unless the record's first revision, read from the service, held them. A record whose
    // read the service refused is taken up all the same, its bytes read by a later run.
    const std::optional<std::string> first = context_.FirstRevision(RecordIdentity(*waiting.map));
    item.base = {first == mark.hash ? kFirstRevision : kSentUnanswered, mark.hash};
    folder.items.push_back(std::move(item));
    HeldItem& held = folder.items.back();
    context_.Keep(folder, held);
    if (waiting.read.file.IsMade()) {
        context_.Report().Adopted(path);
    } else {
        context_.Report().HeldBack(path, report::kRecordTakenUpNotRead);
    }
    ReportIfMoved(context_, *waiting.map, path);
    LocalLook local = LookAtLocal(held, context_.Tree());
    if (local.side) {
        Apply(folder, held, DecideFor(held, local), local, waiting.read.file, conflicts);
    }
}

void ListedItems::Land(HeldFolder& folder, const HostMapPtr& map, Read& read,
                       const std::string& landing, const std::u16string& serverName) {
    std::string path = landing;
    if (context_.Tree().LookAt(landing).kind != LocalFile::Kind::Missing) {
        path = PathFor(context_, folder, serverName, true);
    }
    if (!Place(folder, *map, read, path)) {
        return;
    }
    Hold(folder, map, read.hash, path);
    context_.Report().Downloaded(path);
    ReportIfMoved(context_, *map, path);
}

void ListedItems::Hold(HeldFolder& folder, const HostMapPtr& map, const std::string& hash,
                       const std::string& path) {
    HeldItem item{.path = path, .map = map};
    item.base = item.server = {ServerRevisionOf(*map), hash};
    ListedRecord record = RecordOf(*map);
    record.hash = hash;
    if (AnyMayHaveMade(MarksBelow(context_.State().Root()), record)) {
        map->SetBool(kCameDownForAMark, 1);
    }
    item.stamp = context_.Tree().LookAt(path).stamp;
    item.stampHash = hash;
    folder.items.push_back(std::move(item));
    context_.Keep(folder, folder.items.back());
    PlacingMarkMap placing = PlacingMarks(*folder.map);
    if (placing.erase(LeafName(path)) > 0) {
        SetPlacingMarks(*folder.map, placing);
    }
}

std::optional<DocumentRevision> ListedItems::OwnCopy(const HeldFolder& folder,
                                                     const HostPropertyMap& map,
                                                     const std::string& landing, const Read& read,
                                                     std::string& path) const {
    const DocumentRevision listed{ServerRevisionOf(map), read.hash};
    // Only a file this host moved there, or one found when there was no state at all (the
    // user started afresh), is taken for the record's copy: a file of the user's own that
    // happens to hold the same bytes is theirs, not the record's.
    if (firstRun_ && !Holds(folder, landing) && SameBytesAs(read.file, landing)) {
        return listed;
    }
    const std::string record = RecordIdentity(map);
    for (const auto& [name, mark] : PlacingMarks(*folder.map)) {
        const std::string placed = ChildPath(folder.path, name);
        if (Holds(folder, placed)) {
            continue;
        }
        if (mark.record.empty()) {
            // A mark of old names no record: the file must hold the record's bytes as listed.
            if (placed == landing && mark.hash == read.hash && SameBytesAs(read.file, placed)) {
                return listed;
            }
            continue;
        }
        const std::optional<StampedHash> here =
            mark.record == record ? StampedHashOf(context_.Tree(), placed) : std::nullopt;
        if (here && here->hash == mark.hash) {
            path = placed;
            return DocumentRevision{mark.revision, mark.hash};
        }
    }
    return std::nullopt;
}

ListedRecord ListedItems::RecordOf(const HostPropertyMap& map) const {
    return synchost::RecordOf(context_, map);
}

ListedRecord RecordOf(SyncContext& context, const HostPropertyMap& map) {
    // The search across the repository read the first revision of this user's records revised
    // since the oldest mark; one it did not read is taken as unreadable.
    return {platform::Utf16ToUtf8(TextOf(&map, u"FileName")),
            {},
            platform::Utf16ToUtf8(TextOf(&map, PropertyNames::KIVOServerCreated)),
            platform::Utf16ToUtf8(TextOf(&map, PropertyNames::KIVOServerCreator)),
            platform::Utf16ToUtf8(
                TextOf(context.State().Root().map, PropertyNames::KIVOLoginUriForUser)),
            RevisionNumber(ServerRevisionOf(map)),
            false,
            context.FirstRevision(RecordIdentity(map))};
}

bool ListedItems::SameBytesAs(const DownloadFile& read, const std::string& path) const {
    std::string error;
    return SameBytes(read.Open(error), context_.Tree().OpenFile(path, error));
}

bool ListedItems::Place(HeldFolder& folder, const HostPropertyMap& map, Read& read,
                        const std::string& path) {
    if (guard_.HoldsBackPlacement(folder, path)) {
        return false;
    }
    // Marked first: a run that stops between the move and the keeping of the item takes the
    // file up next time as the copy of this revision of the record (the file moved there, by
    // its inode, or one holding its bytes).
    PlacingMarkMap placing = PlacingMarks(*folder.map);
    std::string error;
    placing[LeafName(path)] = {read.hash, ServerRevisionOf(map), RecordIdentity(map), map.ToJson(),
                               read.file.Open(error).Stamp().inode};
    SetPlacingMarks(*folder.map, placing);
    context_.KeepFolderMap(folder);
    if (context_.Stopped()) {
        return false;
    }
    if (!read.file.MoveTo(LeafName(path), std::nullopt, error)) {
        context_.Report().Failed("download of (" + error + ")", path, E_FAIL, {});
        return false;
    }
    return true;
}

std::optional<std::u16string> UniqueIdOf(const HostPropertyMap& map) {
    return map.Str(PropertyNames::UniqueId);
}

std::optional<std::u16string> LocationOf(const HostPropertyMap& map) {
    const std::optional<std::u16string> location =
        map.Str(PropertyNames::QuellixRepositoryLocation);
    return location ? std::optional(platform::WithoutUrlUserInfo(*location)) : location;
}

std::string RecordIdentity(const HostPropertyMap& map) {
    std::optional<std::u16string> identity = UniqueIdOf(map);
    if (!identity) {
        identity = LocationOf(map);
    }
    return platform::Utf16ToUtf8(identity.value_or(u""));
}

MarksInTree MarksBelow(const HeldFolder& folder) {
    MarksInTree marks;
    for (const auto& [name, mark] : SendingMarks(*folder.map)) {
        marks.push_back({&folder, name, mark});
    }
    for (const HeldFolder& child : folder.folders) {
        MarksInTree below = MarksBelow(child);
        marks.insert(marks.end(), below.begin(), below.end());
    }
    return marks;
}

void ClearSettledFlags(SyncContext& context, HeldFolder& folder, const MarksInTree& marks) {
    for (HeldItem& item : folder.items) {
        if (item.map->Bool(kCameDownForAMark).value_or(0) == 0 || item.base != item.server ||
            item.base.hash.empty() || item.stampHash != item.base.hash ||
            context.Tree().LookAt(item.path).stamp != item.stamp) {
            continue;
        }
        ListedRecord record = RecordOf(context, *item.map);
        record.hash = item.server.hash;
        if (!AnyMayHaveMade(marks, record)) {
            item.map->Remove(kCameDownForAMark);
            context.Keep(folder, item);
        }
    }
    for (HeldFolder& child : folder.folders) {
        ClearSettledFlags(context, child, marks);
    }
}

bool AnyMayHaveMade(const MarksInTree& marks, const ListedRecord& record,
                    const HeldFolder* except) {
    return std::any_of(marks.begin(), marks.end(), [&](const MarkInTree& entry) {
        return entry.folder != except &&
               (entry.mark.hash.empty() || MayHaveMade(entry.name, entry.mark, record));
    });
}

bool Holds(const HeldFolder& folder, const std::string& path) {
    const auto at = [&](const auto& child) { return child.path == path; };
    return std::any_of(folder.items.begin(), folder.items.end(), at) ||
           std::any_of(folder.folders.begin(), folder.folders.end(), at);
}

std::string PathFor(const SyncContext& context, const HeldFolder& folder,
                    const std::u16string& serverName, bool freeHere) {
    const std::string name = UniqueLocalName(
        SafeLocalName(serverName),
        [&](const std::string& candidate) {
            const std::string path = ChildPath(folder.path, candidate);
            // A name that cannot be looked at is not taken: its move then fails, and tells why.
            const LocalFile::Kind here =
                freeHere ? context.Tree().LookAt(path).kind : LocalFile::Kind::Missing;
            return Holds(folder, path) ||
                   (here != LocalFile::Kind::Missing && here != LocalFile::Kind::Unreadable);
        },
        context.Tree().NameLimit(folder.path));
    return ChildPath(folder.path, name);
}

}  // namespace synchost
