/*
 * Lists one held folder through the filter in rounds. Each round sets the start point (full or
 * incremental), runs the pre-update pass, reads sub-folders and items by index, and ends the pass;
 * rounds repeat while the filter reports exactly 1 for more items. Sub-folders are matched with
 * held ones, or placed on disk and kept. Items go to ListedItems::Sync with sending marks worked
 * out once per listing. Failures are reported through the SyncContext, and several of them make
 * the next listing a full one.
 */
#include "synchost/FolderListing.h"
#include "hostapi/PropertyNames.h"

namespace synchost {
namespace {

// The host passes every pass in rounds while the filter has more items, up to this many.
constexpr int kMaxRounds = 10000;
// The fifth argument of a folder's start point: incremental listing needs 1 or more.
constexpr LONG kStartPointArgument = 1;

}  // namespace

FolderListing::FolderListing(SyncContext& context, ListedItems& items, MassDeletionGuard& guard)
    : context_(context), items_(items), guard_(guard) {}

// Returns true only when a round ends with no more items. It returns false after a failure, a stop
// or too many rounds, and `conflicts` gathers what the items report.
bool FolderListing::List(HeldFolder& folder, bool inFull, std::set<std::string>& conflicts) {
    ILSSyncFilter2* filter = context_.Filter();
    HostPropertyMap* map = folder.map;
    std::u16string told;
    // Worked out once: a record new to the folder is checked against them as it is listed.
    const SendingMarkMap marks = items_.MarksHere(folder);
    // A reason read after a failure is then this listing's.
    if (!TextOf(map, PropertyNames::QuellixSyncIssueMessage).empty()) {
        map->SetStr(PropertyNames::QuellixSyncIssueMessage, u"");
    }
    for (int round = 1; round <= kMaxRounds; ++round) {
        HRESULT hr = filter->raw_SetSyncStartPoint(map, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                   inFull ? 0 : kStartPointArgument, VARIANT_FALSE);
        if (SUCCEEDED(hr)) {
            // The pre-update pass runs only if the start point succeeded; one hr carries either
            // failure.
            hr = filter->raw_PreContentSyncFolderUpdate(map, VARIANT_FALSE, VARIANT_FALSE);
        }
        if (FAILED(hr)) {
            context_.Failed("listing of folder", folder.path, hr, map);
            return false;
        }
        // `told` lives across rounds, so the same passed-over message is reported once per
        // listing.
        ReportPassedOver(folder, told);
        USHORT subFolders = 0;
        USHORT count = 0;
        // Failures of these two calls are not checked, and their counts then stay 0.
        filter->raw_GetSubFolderCount(&subFolders);
        filter->raw_GetItemCount(&count);
        context_.Report().FolderPass(folder.path, round, subFolders, count);
        SyncSubFolders(folder, subFolders);
        for (USHORT index = 0; index < count && !context_.Stopping(); ++index) {
            items_.Sync(folder, static_cast<SHORT>(index), marks, conflicts);
        }
        // The item loop only ends early on a stop, so the stop is checked again here before the
        // pass is closed.
        if (context_.Stopping()) {
            return false;
        }
        if (hr = filter->raw_PostContentSyncFolderUpdate(map); FAILED(hr)) {
            context_.Failed("end of the pass of folder", folder.path, hr, map);
            return false;
        }
        LONG more = 0;
        // Only an answer of exactly 1 asks for another round; a failed call ends the listing as
        // complete.
        if (FAILED(filter->raw_HasMoreItemsAvailable(&more)) || more != 1) {
            return true;
        }
    }
    context_.Report().Failed("listing of folder (too many rounds)", folder.path, E_FAIL, {});
    return false;
}

void FolderListing::ReportPassedOver(const HeldFolder& folder, std::u16string& told) {
    // The listing names there what it passed over (records whose text cannot be converted).
    const std::u16string message = TextOf(folder.map, PropertyNames::QuellixSyncIssueFolderMessage);
    // Reported only when non-empty and different from what this listing already reported.
    if (!message.empty() && message != told) {
        context_.Report().Failed("listing of folder (records passed over)", folder.path, E_FAIL,
                                 message);
        told = message;
    }
}

void FolderListing::SyncSubFolders(HeldFolder& folder, USHORT count) {
    for (USHORT index = 0; index < count && !context_.Stopping(); ++index) {
        // A fresh map for each sub-folder receives its listed properties.
        const HostMapPtr listed = NewHostMap();
        if (const HRESULT hr = context_.Filter()->raw_GetSubFolderBasicProps(index, listed);
            FAILED(hr)) {
            context_.Failed("sub-folder", folder.path, hr, listed);
            // The next listing is full, so this sub-folder is offered again.
            context_.ListInFullNextTime(folder);
            continue;
        }
        // A held sub-folder keeps its own map, updated from the listed values, so the filter
        // writes its properties into that map.
        HeldFolder* held = FindHeld(folder.folders, listed.GetInterfacePtr());
        HeldFolder created{.map = listed};
        if (held != nullptr) {
            held->map->CopyValuesFrom(*listed);
        }
        HostPropertyMap* map = held != nullptr ? held->map : listed;
        const std::u16string name = TextOf(listed, u"DisplayName");
        if (const HRESULT hr = context_.Filter()->raw_SetSubFolderProperties(index, map);
            FAILED(hr)) {
            context_.Failed("sub-folder properties",
                            held != nullptr ? held->path : PathFor(context_, folder, name, false),
                            hr, map);
            context_.ListInFullNextTime(folder);
            continue;
        }
        // A held folder's folder here is made once: see SyncDriver::SyncFolder.
        if (held != nullptr) {
            continue;
        }
        // If the folder cannot be placed, it is not kept.
        if (!PlaceFolder(folder, created, name)) {
            // An incremental listing would not list it again.
            context_.ListInFullNextTime(folder);
            continue;
        }
        folder.folders.push_back(std::move(created));
        // back() is taken after push_back, because push_back may move the vector's elements.
        context_.Keep(folder, folder.folders.back());
        // A non-empty answer names where the folder was before, reported as a move.
        if (const std::string from = context_.GoneFromFolder(*listed); !from.empty()) {
            context_.Report().Moved(from, folder.folders.back().path);
        }
    }
}

bool FolderListing::PlaceFolder(HeldFolder& folder, HeldFolder& child,
                                const std::u16string& serverName) {
    // If a folder already stands at the first path, it is adopted and nothing is made.
    child.path = PathFor(context_, folder, serverName, false);
    if (context_.Tree().LookAt(child.path).kind == LocalFile::Kind::Folder) {
        context_.Report().Adopted(child.path);
        return true;
    }
    // Anything other than a folder at the first path, including a file or a link, leads to the
    // second path. The guard may then hold back making it.
    child.path = PathFor(context_, folder, serverName, true);
    if (guard_.HoldsBackPlacement(folder, child.path)) {
        return false;
    }
    std::string error;
    if (!context_.Tree().MakeFolder(child.path, error)) {
        context_.Report().Failed("folder (" + error + ")", child.path, E_FAIL, {});
        return false;
    }
    return true;
}

}  // namespace synchost
