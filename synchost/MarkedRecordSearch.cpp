#include "synchost/MarkedRecordSearch.h"

#include <algorithm>

#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/ContentHash.h"
#include "synchost/HeldDocument.h"
#include "synchost/ListedItems.h"
#include "synchost/LocalNames.h"
#include "synchost/ReportLines.h"
#include "synchost/ServerRead.h"
#include "synchost/ServiceUserInfo.h"
#include "synchost/SideListing.h"

namespace synchost {
namespace {

// The container a listed record is filed in, as the filter names it.
constexpr char16_t kContainer[] = u"HPRM-RecordContainer";
// True when `record`, revised since, is the one the upload of the bytes `sent` made: its first
// revision, read from the service, holds them. It is the file's, wherever it is filed now.
bool FirstRevisionSent(const ListedRecord& record, const std::string& sent) {
    return record.firstHash == sent;
}

// The oldest time of the sending marks of `folder` and its sub-folders that have one (a mark
// made while the service's answers carried no date has none); `any` is set when one has.
void OldestMark(const HeldFolder& folder, std::string& oldest, bool& any) {
    for (const auto& [name, mark] : SendingMarks(*folder.map)) {
        if (!mark.after.empty()) {
            oldest = any ? std::min(oldest, mark.after) : mark.after;
            any = true;
        }
    }
    for (const HeldFolder& child : folder.folders) {
        OldestMark(child, oldest, any);
    }
}

// Marks `folder` and every folder below it to be listed in full.
void ListAllInFull(SyncContext& context, HeldFolder& folder) {
    context.ListInFullNextTime(folder);
    for (HeldFolder& child : folder.folders) {
        ListAllInFull(context, child);
    }
}

}  // namespace

MarkedRecordSearch::MarkedRecordSearch(SyncContext& context) : context_(context) {
    HeldFolder& root = context_.State().Root();
    ClearSettledFlags(context_, root, MarksBelow(root));
    NoteHeld(root, heldAtStart_);
}

void MarkedRecordSearch::NoteHeld(const HeldFolder& folder, std::set<std::string>& held) {
    for (const HeldItem& item : folder.items) {
        // One that came down while a marked file's upload may have made it may be that file's.
        if (item.map->Bool(kCameDownForAMark).value_or(0) == 0) {
            held.insert(RecordIdentity(*item.map));
        }
    }
    for (const HeldFolder& child : folder.folders) {
        NoteHeld(child, held);
    }
}

void MarkedRecordSearch::SearchFor(const HeldFolder& folder) {
    if (searched_ || SendingMarks(*folder.map).empty()) {
        return;
    }
    searched_ = true;
    const std::string user = platform::Utf16ToUtf8(
        TextOf(context_.State().Root().map, PropertyNames::KIVOLoginUriForUser));
    if (user.empty()) {
        return;  // no record is known as this user's: none can be a marked file's
    }
    // A mark without a time bounds no search: asked without one, the search would list every
    // record this user ever made. Such a mark's record is looked for in its folder alone.
    std::string since;
    bool any = false;
    OldestMark(context_.State().Root(), since, any);
    if (!any) {
        return;
    }
    const std::string location =
        EscapedForLocation(context_.State().ServiceUrl()) + ";madeBy=" + user + ",since=" + since;
    failed_ = !List(folder, location);
    if (failed_) {
        found_.clear();
    }
    ReadFirstRevisions(folder);
    taken_.assign(found_.size(), false);
}

bool MarkedRecordSearch::List(const HeldFolder& folder, const std::string& location) {
    return ListSideLocation(context_, location, [&](SHORT index) { Take(folder, index); });
}

void MarkedRecordSearch::ReadFirstRevisions(const HeldFolder& folder) {
    for (Found& found : found_) {
        // A record revised since is the file's only where its first revision held the bytes
        // sent; one whose first revision cannot be read stays unsure.
        if (found.record.revision > 1 && !found.uri.empty() && !context_.Stopping()) {
            found.record.firstHash = ReadFirstRevision(context_, folder.path, found.uri);
            if (found.record.firstHash) {
                context_.NoteFirstRevision(found.identity, *found.record.firstHash);
            }
        }
    }
}

void MarkedRecordSearch::Take(const HeldFolder& folder, SHORT index) {
    const HostMapPtr map = NewHostMap();
    // A record held since before the run is another file's copy. Where it is filed comes with
    // the item's other properties.
    if (FAILED(context_.Filter()->raw_GetItemBasicProps(index, map)) ||
        heldAtStart_.contains(RecordIdentity(*map)) ||
        FAILED(context_.Filter()->raw_SetItemProperties(index, map))) {
        return;
    }
    const std::string identity = RecordIdentity(*map);
    Found found{{platform::Utf16ToUtf8(TextOf(map, u"FileName")),
                 {},
                 platform::Utf16ToUtf8(TextOf(map, PropertyNames::KIVOServerCreated)),
                 platform::Utf16ToUtf8(TextOf(map, PropertyNames::KIVOServerCreator)),
                 platform::Utf16ToUtf8(
                     TextOf(context_.State().Root().map, PropertyNames::KIVOLoginUriForUser)),
                 RevisionNumber(ServerRevisionOf(*map))},
                {},
                identity,
                platform::Utf16ToUtf8(TextOf(map, kRecordUri))};
    const std::string container = platform::Utf16ToUtf8(TextOf(map, kContainer));
    found.where =
        container.empty() ? "another folder on the server" : '"' + container + "\" on the server";
    // A record whose read the service refuses is no marked file's but under its name, as in its
    // own folder.
    const ServerRead read =
        ReadListedItem(context_, folder.path, index, map, found.record.fileName);
    found.record.hash = read.hash;
    // A read that failed for a while may hide the file's record: the file waits for a read.
    found.record.readLater = found.record.hash.empty() && !read.refused;
    found.record.readRefused = found.record.hash.empty() && read.refused;
    found_.push_back(std::move(found));
}

void MarkedRecordSearch::Settle(HeldFolder& folder, HeldBackFiles& heldBack,
                                std::set<std::string>& conflicts) {
    // A file held back is settled; one that cannot be read goes again, and its upload says why.
    SendingMarkMap open = MarksHere(context_, folder);
    std::erase_if(open, [&](const auto& mark) {
        return heldBack.contains(mark.first) ||
               !StampedHashOf(context_.Tree(), ChildPath(folder.path, mark.first));
    });
    if (open.empty()) {
        return;
    }
    if (failed_) {
        for (const auto& [name, mark] : open) {
            heldBack[name] = report::kSearchFailed;
        }
        return;
    }
    // A record another marked file took up earlier in this run is that file's upload. One
    // brought down earlier in this run as new may still be this file's (filed by the service in
    // a closed container's last part, listed first): its bytes are the file's, so it may stand.
    std::vector<ListedRecord> records;
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < found_.size(); ++index) {
        if (!taken_[index] && !context_.TakenUp(found_[index].identity)) {
            records.push_back(found_[index].record);
            indexes.push_back(index);
        }
    }
    const SentPairs pairs = PairSent(open, records);
    // The marks of the whole tree: letting a copy go here takes off only this folder's.
    const MarksInTree marks = MarksBelow(context_.State().Root());
    for (const auto& [name, at] : pairs.taken) {
        const Found& found = found_[indexes[at]];
        if (AnyMayHaveMade(marks, found.record, &folder)) {
            // Another folder's marked file may be the one that made it: its listing decides
            // first, and this file waits.
            heldBack[name] = report::kFoundMayBeOtherMarks;
            continue;
        }
        taken_[indexes[at]] = true;
        if (found.record.hash.empty()) {
            // Its record, under its name, whose read the service refuses: the file waits for it.
            heldBack[name] = report::kFoundNotRead;
            continue;
        }
        const std::string path = ChildPath(folder.path, name);
        const std::string& sent = open.at(name).hash;
        const std::optional<StampedHash> here = StampedHashOf(context_.Tree(), path);
        if (here && here->hash != sent && here->hash != found.record.hash &&
            FirstRevisionSent(found.record, sent)) {
            // Its own record, revised since, and the file changed here since it went: both
            // stay as they are, named each run.
            if (conflicts.insert(path).second) {
                context_.Report().Conflict(path);
            }
            continue;
        }
        if (std::string why = LetGoCopy(folder, name, found, here, sent); !why.empty()) {
            heldBack[name] = std::move(why);
        }
    }
    for (const std::string& name : pairs.unsure) {
        heldBack[name] = pairs.unread.contains(name) ? report::kFoundNotRead : report::kFoundUnsure;
    }
    HoldBackUnsearched(open, pairs, heldBack);
}

void MarkedRecordSearch::HoldBackUnsearched(const SendingMarkMap& open, const SentPairs& pairs,
                                            HeldBackFiles& heldBack) const {
    // Without this user's identity no record is the file's: it goes again.
    if (TextOf(context_.State().Root().map, PropertyNames::KIVOLoginUriForUser).empty()) {
        return;
    }
    // The search did not ask for the record a mark without a time may have made elsewhere (a
    // closed container's last part, or moved by someone): sent again, the file might make a
    // second one.
    for (const auto& [name, mark] : open) {
        if (mark.after.empty() && !pairs.taken.contains(name) && !heldBack.contains(name)) {
            heldBack[name] = report::kNoServiceDate;
        }
    }
}

std::string MarkedRecordSearch::LetGoCopy(HeldFolder& folder, const std::string& name,
                                          const Found& found,
                                          const std::optional<StampedHash>& here,
                                          const std::string& sent) {
    const std::string path = ChildPath(folder.path, name);
    // A copy of the bytes sent goes for its own record revised since: they are that record's
    // first revision.
    const bool follows = here && (here->hash == found.record.hash ||
                                  (here->hash == sent && FirstRevisionSent(found.record, sent)));
    if (!follows) {
        // Unless its first revision showed it the file's, the record may be another document.
        return found.record.revision != 1 && !found.record.firstHash
                   ? report::FoundRevisedNotRead(found.where)
                   : report::FoundHoldsOtherBytes(found.where);
    }
    if (context_.Stopped()) {
        return report::FoundCopyNotRemoved(found.where, "");
    }
    // A synced folder that holds the record may have listed past its date incrementally: each
    // lists in full, marked before the copy goes, so that one of them brings it down.
    ListAllInFull(context_, context_.State().Root());
    // The mark stays until the copy is gone, so that a run stopped between the two does not
    // send it; it names the very file first, so that such a run's mark follows no other file.
    SendingMarkMap marks = SendingMarks(*folder.map);
    marks[name].lettingGo = here->stamp;
    SetSendingMarks(*folder.map, marks);
    context_.KeepFolderMap(folder);
    std::string error;
    if (!context_.Tree().RemoveFile(path, here->stamp, error)) {
        marks[name].lettingGo = {};
        SetSendingMarks(*folder.map, marks);
        context_.KeepFolderMap(folder);
        return report::FoundCopyNotRemoved(found.where, error);
    }
    marks.erase(name);
    SetSendingMarks(*folder.map, marks);
    context_.KeepFolderMap(folder);
    context_.Report().Moved(path, "filed in " + found.where);
    return {};
}

}  // namespace synchost
