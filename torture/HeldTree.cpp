#include "torture/HeldTree.h"

#include <vector>

#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/FolderMarks.h"
#include "synchost/HeldDocument.h"
#include "synchost/HostState.h"

namespace torture {
namespace {

// Where the folder's unfinished listing goes on; empty once it is complete.
constexpr char16_t kContinuation[] = u"ChangeToken";
constexpr std::string_view kClassification = "classification=";

// The uri at the end of a folder's server id "<service URL>;<uri>" or
// "<service URL>;classification=<uri>".
HeldObject FolderObject(const std::string& id) {
    HeldObject object;
    std::string_view tail = id;
    // With no ';' in the id, rfind gives npos and npos + 1 wraps to 0, so the whole id is kept.
    // For example, "url;classification=5" leaves "classification=5", which becomes uri 5 as a
    // classification.
    tail = tail.substr(tail.rfind(';') + 1);
    if (tail.starts_with(kClassification)) {
        object.isClassification = true;
        tail.remove_prefix(kClassification.size());
    }
    object.uri = std::atoll(std::string(tail).c_str());
    return object;
}

std::string TextOf(const synchost::HostPropertyMap* map) {
    return platform::Utf16ToUtf8(
        map->Str(PropertyNames::QuellixFromServerFileId).value_or(std::u16string()));
}

void Collect(const synchost::HeldFolder& folder, HeldTree& tree) {
    HeldObject& held = tree.folders[folder.path];
    // The root, at "", keeps uri 0 and is not parsed. The assignment resets both flags before they
    // are set below.
    held = folder.path.empty() ? HeldObject{} : FolderObject(TextOf(folder.map));
    held.listingUnfinished = !folder.map->Str(kContinuation).value_or(u"").empty();
    held.sending = !synchost::SendingMarks(*folder.map).empty();
    for (const synchost::HeldItem& item : folder.items) {
        // A non-numeric id gives 0 from atoll.
        tree.items[item.path] = std::atoll(TextOf(item.map).c_str());
        tree.baseTimes[item.path] = synchost::RevisionTime(item.base.revision);
    }
    for (const synchost::HeldFolder& child : folder.folders) {
        Collect(child, tree);
    }
}

}  // namespace

const HeldObject* HeldTree::Folder(const std::string& path) const {
    const auto found = folders.find(path);
    return found == folders.end() ? nullptr : &found->second;
}

std::vector<std::string> HeldTree::PathsOf(std::int64_t uri) const {
    std::vector<std::string> paths;
    // This is a linear scan. More than one path means the record is held twice.
    for (const auto& [path, held] : items) {
        if (held == uri) {
            paths.push_back(path);
        }
    }
    return paths;
}

HeldTree ReadHeldTree(const std::string& destination) {
    HeldTree tree;
    synchost::HostState state("", "");
    const synchost::HostState::Loaded loaded = state.Load(destination, tree.error);
    // Any other Loaded value leaves folders and items empty, with error as Load set it.
    tree.read = loaded == synchost::HostState::Loaded::Read;
    if (tree.read) {
        Collect(state.Root(), tree);
    }
    return tree;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For example, "a/b/c.txt" gives "a/b", and "c.txt" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    return synchost::LeafName(path);
}

}  // namespace torture
