/*
 * Checks how server names become local names. SafeLocalName turns a UTF-16 name into a single
 * UTF-8 entry that stays in its folder. UniqueLocalName numbers a clash before the extension, asks
 * the given predicate whether a name is taken, and can cut a name to a byte limit.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "synchost/LocalNames.h"

namespace {

using synchost::SafeLocalName;
using synchost::UniqueLocalName;

TEST(LocalNames, ServerNamesNeverLeaveTheirFolder) {
    // Slashes, NUL, control characters and DEL each become "_". An empty name, ".", ".." and
    // ".kivo-sync-host.json" get a leading "_". "...", dot files, backslash, colon and question
    // mark stay as they are, and other characters are written as UTF-8.
    const struct {
        std::u16string server;
        std::string local;
    } cases[] = {
        {u"Budget.csv", "Budget.csv"},
        {u"../x", ".._x"},
        {u"a/b/c", "a_b_c"},
        {u"/etc/passwd", "_etc_passwd"},
        {u"", "_"},
        {u".", "_."},
        {u"..", "_.."},
        {u"...", "..."},
        {u".profile", ".profile"},
        {std::u16string(u"a\0b", 3), "a_b"},
        {u"tab\there\nline\x7F", "tab_here_line_"},
        {u".kivo-sync-host.json", "_.kivo-sync-host.json"},
        {u"Zo\u00eb \u6587.txt", "Zo\xC3\xAB \xE6\x96\x87.txt"},
        {u"back\\slash:colon?.txt", "back\\slash:colon?.txt"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(SafeLocalName(entry.server), entry.local) << entry.local;
    }
}

TEST(LocalNames, AClashGetsANumberBeforeTheExtension) {
    // Numbers start at 2 and rise past taken ones. The extension is what follows the last dot,
    // unless that dot starts the name. A name counts as taken only when the predicate says so, so
    // "A.txt" can stand beside "a.txt".
    const struct {
        std::string name;
        std::set<std::string> taken;
        std::string unique;
    } cases[] = {
        {"a.txt", {}, "a.txt"},
        {"a.txt", {"a.txt"}, "a (2).txt"},
        {"a.txt", {"a.txt", "a (2).txt"}, "a (3).txt"},
        {"a.b.c", {"a.b.c"}, "a.b (2).c"},
        {"plain", {"plain"}, "plain (2)"},
        {".profile", {".profile"}, ".profile (2)"},
        {"A.txt", {"a.txt"}, "A.txt"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(
            UniqueLocalName(entry.name,
                            [&](const std::string& name) { return entry.taken.contains(name); }),
            entry.unique);
    }
}

// A name longer than the file system takes is cut at a whole character, keeping its extension
// and the number of a clash.
TEST(LocalNames, ALongNameIsCutBeforeItsExtension) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string accents =
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // 26 letters plus ".txt" is 30 bytes, so a limit of 20 keeps 16 letters, and with " (2)" added
    // only 12 fit. Nine two-byte "é" plus ".txt" is 22 bytes: a limit of 20 keeps eight of them,
    // and 19 keeps seven rather than half a character.
    const struct {
        std::string name;
        std::set<std::string> taken;
        std::size_t maxBytes;
        std::string unique;
    } cases[] = {
        {"short.txt", {}, 20, "short.txt"},
        {letters + ".txt", {}, 20, "abcdefghijklmnop.txt"},
        {letters + ".txt", {"abcdefghijklmnop.txt"}, 20, "abcdefghijkl (2).txt"},
        {accents + ".txt",
         {},
         20,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.txt"},
        {accents + ".txt", {}, 19, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.txt"},
        {letters, {letters.substr(0, 20)}, 20, "abcdefghijklmnop (2)"},
        // An extension that leaves no room is cut like the rest of the name.
        {"a." + letters, {}, 20, "a.abcdefghijklmnopqr"},
    };
    for (const auto& entry : cases) {
        const std::string unique = UniqueLocalName(
            entry.name, [&](const std::string& name) { return entry.taken.contains(name); },
            entry.maxBytes);
        EXPECT_EQ(unique, entry.unique) << entry.name;
        EXPECT_LE(unique.size(), entry.maxBytes) << entry.name;
    }
}

}  // namespace
