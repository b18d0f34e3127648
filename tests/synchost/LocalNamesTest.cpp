#include <gtest/gtest.h>

#include <set>
#include <string>

#include "synchost/LocalNames.h"

namespace {

using synchost::SafeLocalName;
using synchost::UniqueLocalName;

TEST(LocalNames, ServerNamesNeverLeaveTheirFolder) {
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

}  // namespace
