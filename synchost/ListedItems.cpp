#include "synchost/ListedItems.h"

#include <algorithm>

#include "hostapi/PropertyNames.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/text/CodePage.h"
#include "synchost/ContentHash.h"
#include "synchost/FolderMarks.h"
#include "synchost/LocalNames.h"
#include "synchost/ReportLines.h"

namespace synchost {
namespace {

// Says so when the record of `map`, now held at `path`, left another held folder this run.
void ReportIfMoved(SyncContext& context, const HostPropertyMap& map, const std::string& path) {
    if (const std::string from = context.GoneFromFolder(map); !from.empty()) {
        context.Report().Moved(from, path);
    }
}

// Who made a listed record, and who this run's user is, as the filter names them.
constexpr char16_t kCreator[] = u"HPRM-RecordCreator";

// True when `now` is not what `before` found at a path.
bool ChangedSince(const LocalFile& before, const LocalFile& now) {
    return now.kind != before.kind ||
           (now.kind == LocalFile::Kind::Regular && now.stamp != before.stamp);
}

}  // namespace

ListedItems::ListedItems(SyncContext& context, bool firstRun)
    : context_(context), firstRun_(firstRun) {}

void ListedItems::Sync(HeldFolder& folder, SHORT index, std::set<std::string>& conflicts) {
    const HostMapPtr listed = NewHostMap();
    if (const HRESULT hr = context_.Filter()->raw_GetItemBasicProps(index, listed); FAILED(hr)) {
        context_.Failed("item", folder.path, hr, listed);
        return;
    }
    HeldItem* held = FindHeld(folder.items, listed.GetInterfacePtr());
    if (held == nullptr) {
        Fetch(folder, index, listed);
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
    DocumentAction action = DecideFor(item, local);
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
        action = DecideFor(item, local);
    }
    Apply(folder, item, action, local, read.file, conflicts);
}

ListedItems::Read ListedItems::ReadServer(HeldFolder& folder, SHORT index, HostPropertyMap* map,
                                          const std::string& path) {
    std::string error;
    Read read{context_.Tree().NewDownload(folder.path, error), {}};
    if (!read.file.IsMade()) {
        context_.Report().Failed("download of (" + error + ")", path, E_FAIL, {});
        return read;
    }
    BSTR fileName = nullptr;
    const HRESULT hr = context_.Filter()->raw_RetrieveItemToPath(
        index, Bstr(read.file.FilterPath()), &fileName, map, VARIANT_FALSE, Bstr(path));
    SysFreeString(fileName);
    if (hr == S_OK) {
        // The filter keeps what it fetched as the item's server copy.
        if (const HRESULT written = context_.Filter()->raw_SetItemProperties(index, map);
            FAILED(written)) {
            context_.Failed("properties of", path, written, map);
        }
        if (std::optional<std::string> hash = HashOf(read.file.Open(error))) {
            read.hash = std::move(*hash);
            return read;
        }
        context_.Report().Failed("download of (it cannot be read back)", path, E_FAIL, {});
        return Read{};
    }
    context_.Failed("download of", path, hr == S_FALSE ? E_FAIL : hr, map);
    // An incremental listing would not list the record again: the next one lists in full.
    ++failedReads_;
    context_.ListInFullNextTime(folder);
    return Read{};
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
    std::string error;
    if (!read.MoveTo(LeafName(item.path), replacing, error)) {
        if (ChangedSince(local.file, context_.Tree().LookAt(item.path))) {
            Conflict(folder, item, conflicts);
        } else {
            context_.Report().Failed("download of (" + error + ")", item.path, E_FAIL, {});
        }
        return;
    }
    item.base = item.server;
    item.stamp = context_.Tree().LookAt(item.path).stamp;
    item.stampHash = item.server.hash;
    context_.Keep(folder, item);
    context_.Report().Downloaded(item.path);
    if (local.file.kind == LocalFile::Kind::Missing) {
        context_.Report().Kept(item.path, report::kBroughtBack);
    }
}

void ListedItems::Conflict(HeldFolder& folder, HeldItem& item, std::set<std::string>& conflicts) {
    // The server's bytes stay known, so that the next pass need not read them again.
    context_.Keep(folder, item);
    if (conflicts.insert(item.path).second) {
        context_.Report().Conflict(item.path);
    }
}

void ListedItems::Fetch(HeldFolder& folder, SHORT index, const HostMapPtr& map) {
    const std::u16string serverName = TextOf(map.GetInterfacePtr(), u"FileName");
    const std::string landing = PathFor(context_, folder, serverName, false);
    Waiting waiting{map, ReadServer(folder, index, map.GetInterfacePtr(), landing), landing,
                    serverName, RecordOf(*map)};
    waiting.record.hash = waiting.read.hash;
    if (!waiting.read.file.IsMade()) {
        // Its properties did not come with its bytes: it may be any marked file's record.
        waiting.record.creator = waiting.record.user;
        waiting.record.created.clear();
    }
    const SendingMarkMap marks = SendingMarks(*folder.map);
    const bool maySent = std::any_of(marks.begin(), marks.end(), [&](const auto& mark) {
        return MayHaveMade(mark.second, waiting.record);
    });
    if (waiting.read.file.IsMade() && IsOwnCopy(folder, landing, waiting.read)) {
        Hold(folder, map, waiting.read.hash, landing);
        context_.Report().Adopted(landing);
        ReportIfMoved(context_, *map, landing);
    } else if (maySent) {
        // Which marked file made it, if any, is known once the whole listing is.
        waiting_.push_back(std::move(waiting));
    } else if (waiting.read.file.IsMade()) {
        Land(folder, map, waiting.read, landing, serverName);
    }
}

std::set<std::string> ListedItems::SettleSent(HeldFolder& folder,
                                              std::set<std::string>& conflicts) {
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    SendingMarkMap marks = SendingMarks(*folder.map);
    // The marked files still here and not held.
    SendingMarkMap here;
    for (const auto& [name, mark] : marks) {
        const std::string path = ChildPath(folder.path, name);
        if (!Holds(folder, path) && context_.Tree().LookAt(path).kind == LocalFile::Kind::Regular) {
            here[name] = mark;
        }
    }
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
        const bool mayBeUnsure = std::any_of(
            pairs.unsure.begin(), pairs.unsure.end(),
            [&](const std::string& name) { return MayHaveMade(here.at(name), records[index]); });
        if (mayBeUnsure) {
            context_.ListInFullNextTime(folder);
        } else if (!taken.contains(index) && waiting[index].read.file.IsMade()) {
            Land(folder, waiting[index].map, waiting[index].read, waiting[index].landing,
                 waiting[index].serverName);
        }
    }
    return pairs.unsure;
}

bool ListedItems::AwaitsRecord(const HeldFolder& folder,
                               const std::set<std::string>& heldBack) const {
    const SendingMarkMap marks = SendingMarks(*folder.map);
    return std::any_of(marks.begin(), marks.end(), [&](const auto& mark) {
        const std::string path = ChildPath(folder.path, mark.first);
        return !heldBack.contains(mark.first) && !Holds(folder, path) &&
               context_.Tree().LookAt(path).kind == LocalFile::Kind::Regular;
    });
}

void ListedItems::TakeUpSent(HeldFolder& folder, const std::string& path, const SendingMark& mark,
                             Waiting& waiting, std::set<std::string>& conflicts) {
    HeldItem item{.path = path, .map = waiting.map};
    item.server = {ServerRevisionOf(*waiting.map), waiting.read.hash};
    // What both sides agreed on is what went up: whatever the service or another user did to
    // the record since is a change there, and whatever was done to the file a change here. (A
    // mark of old does not know what went up: the record's revision stands for it.)
    item.base = mark.hash.empty() ? item.server : DocumentRevision{{}, mark.hash};
    folder.items.push_back(std::move(item));
    HeldItem& held = folder.items.back();
    context_.Keep(folder, held);
    context_.Report().Adopted(path);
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
    if (!Place(folder, read, path)) {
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
    item.stamp = context_.Tree().LookAt(path).stamp;
    item.stampHash = hash;
    folder.items.push_back(std::move(item));
    context_.Keep(folder, folder.items.back());
    PlacingMarkMap placing = PlacingMarks(*folder.map);
    if (placing.erase(LeafName(path)) > 0) {
        SetPlacingMarks(*folder.map, placing);
    }
}

bool ListedItems::IsOwnCopy(const HeldFolder& folder, const std::string& landing,
                            const Read& read) const {
    // Only a file this host moved there, or one found when there was no state at all (the
    // user started afresh), is taken for the record's copy: a file of the user's own that
    // happens to hold the same bytes is theirs, not the record's.
    const PlacingMarkMap placing = PlacingMarks(*folder.map);
    const auto placed = placing.find(LeafName(landing));
    const bool mayBeOwn = firstRun_ || (placed != placing.end() && placed->second == read.hash);
    return mayBeOwn && !Holds(folder, landing) && SameBytesAs(read.file, landing);
}

ListedRecord ListedItems::RecordOf(const HostPropertyMap& map) const {
    return {platform::Utf16ToUtf8(TextOf(&map, u"FileName")),
            {},
            platform::Utf16ToUtf8(TextOf(&map, PropertyNames::KIVOServerCreated)),
            platform::Utf16ToUtf8(TextOf(&map, kCreator)),
            platform::Utf16ToUtf8(
                TextOf(context_.State().Root().map, PropertyNames::KIVOLoginNameForUser))};
}

bool ListedItems::SameBytesAs(const DownloadFile& read, const std::string& path) const {
    std::string error;
    return SameBytes(read.Open(error), context_.Tree().OpenFile(path, error));
}

bool ListedItems::Place(HeldFolder& folder, Read& read, const std::string& path) {
    // Marked first: a run that stops between the move and the keeping of the item takes the
    // file up next time as the record's copy.
    PlacingMarkMap placing = PlacingMarks(*folder.map);
    placing[LeafName(path)] = read.hash;
    SetPlacingMarks(*folder.map, placing);
    context_.KeepFolderMap(folder);
    std::string error;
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
