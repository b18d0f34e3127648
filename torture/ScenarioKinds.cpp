/*
 * Maps each Kind to its command-line name and back, and edits KindSets from comma-separated name
 * lists. kNames is indexed by the enum's value, so its order must follow the enum's. KindOfName
 * searches linearly over AllKinds, which lists the values 0 to Count-1 in order. KindList walks
 * that same order, so it names kinds in enum order, whatever order they were switched on in.
 */
#include "torture/ScenarioKinds.h"

namespace torture {
namespace {

constexpr std::string_view kNames[] = {
    "server-add",
    "server-edit",
    "server-rename",
    "server-move",
    "server-delete",
    "server-delete-folder",
    "server-checkout",
    "local-add",
    "local-edit",
    "local-delete",
    "local-rename",
    "local-new-folder",
    "edit-again",
    "during-pass",
    "conflicts",
    "503",
    "503-slow",
    "500",
    "timeout",
    "cut-short",
    "lost-reply",
    "page-cap",
    "page-shift",
    "kill",
    "no-batches",
    "incremental",
    "quote-names",
    "same-second",
    "kill-rename",
    "guard-faults",
    "search-lag",
    "delete-races-edit",
    "edit-during-download",
    "proxy-404",
    "credentialed",
    "matters",
    "incremental-minutes",
    "race-proof-read",
    "mass-delete",
    "service-titles",
    "revise-lost",
    "local-link",
    "modes",
    "kill-removal",
    "edit-before-action",
    "both-sides",
    "guard-aim",
    "kill-download",
    "keep-mtime",
    "delete-retitled",
    "race-proof-aim",
    "kill-removal-back",
    "error-after-write",
    "same-user",
    "others-metadata",
    "move-between",
    "delete-during-send",
    "same-user-old",
    "closed-parts",
    "503-after-write",
    "folder-gone-here",
    "mass-during-send",
    "folder-gone-listing",
    "second-host",
    "folder-gone-changed",
    "dest-gone",
    "delete-refused",
    "delete-refused-answers",
    "removal-under-way",
    "dest-swapped",
    "store-outage",
    "restore-earlier",
};
// Catches a kind added without its name or a name without its kind, but not two names swapped.
static_assert(std::size(kNames) == static_cast<std::size_t>(Kind::Count));

}  // namespace

std::string_view KindName(Kind kind) {
    // No bounds check: kind must be below Count. For example, Kind::Busy is value 15 and gives
    // "503".
    return kNames[static_cast<std::size_t>(kind)];
}

std::optional<Kind> KindOfName(std::string_view name) {
    for (const Kind kind : AllKinds()) {
        if (KindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::vector<Kind> AllKinds() {
    std::vector<Kind> kinds;
    for (std::size_t i = 0; i < static_cast<std::size_t>(Kind::Count); ++i) {
        kinds.push_back(static_cast<Kind>(i));
    }
    return kinds;
}

KindSet AllKindSet() {
    // bitset::set() with no argument sets every bit.
    return KindSet().set();
}

KindSet DefaultKinds() {
    return AllKindSet();
}

std::optional<KindSet> ChangeKinds(KindSet kinds, std::string_view list, bool add,
                                   std::string& error) {
    // Splits on commas. For the last name find gives npos, substr(0, npos) takes the rest, and
    // list becomes empty to end the loop. Empty names from ",," or a trailing comma are skipped.
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) {
            continue;
        }
        // "all" replaces the whole set rather than one bit, and names after it act on the new set.
        // Every name in one list uses the same add flag.
        if (name == "all") {
            kinds = add ? AllKindSet() : KindSet();
            continue;
        }
        const std::optional<Kind> kind = KindOfName(name);
        // An unknown name stops the parse. Names before it changed only this by-value copy, so the
        // caller's set stays as it was.
        if (!kind) {
            error = "unknown kind \"" + std::string(name) + "\"";
            return std::nullopt;
        }
        kinds.set(static_cast<std::size_t>(*kind), add);
    }
    return kinds;
}

std::string KindList(const KindSet& kinds) {
    std::string list;
    for (const Kind kind : AllKinds()) {
        if (Has(kinds, kind)) {
            // No separator before the first name; an empty set gives an empty string.
            list += (list.empty() ? "" : ",") + std::string(KindName(kind));
        }
    }
    return list;
}

}  // namespace torture
