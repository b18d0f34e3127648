// The marks a folder keeps for uploads that may have made a record: which listed record is taken
// up for a marked file, by who made it, when, and the bytes it held then, ties broken by its
// bytes and the name the filter gives a record of that file.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "synchost/FolderMarks.h"

namespace {

using synchost::ListedRecord;
using synchost::MayHaveMade;
using synchost::PairSent;
using synchost::RecordNameOf;
using synchost::SendingMark;
using synchost::SendingMarkMap;
using synchost::SentPairs;

constexpr const char* kBefore = "2024-05-02T10:15:30.0000000";
constexpr const char* kBetween = "2024-05-02T10:15:31.0000000";
constexpr const char* kLater = "2024-05-02T10:15:32.0000000";

TEST(FolderMarks, TheRecordNameIsTheFiltersOfTheFile) {
    const struct {
        const char* file;
        const char* record;
    } cases[] = {
        {"Report.docx", "Report.docx"},
        {"Report.DOCX", "Report.docx"},  // the extension lower-cased
        {"a|b.txt", "a b.txt"},          // a character a name may not hold is a blank
        {"a\"b*c?.txt", "a b c .txt"},
        {" padded .txt", "padded .txt"},  // blanks at the ends go, the title keeps its own
        {"minutes.", "minutes"},          // no extension after the last "."
        {"README", "README"},
        {".hidden.tar", "Untitled.hidden.tar"},  // a made-up title in front of a leading "."
        {"", "Untitled"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordNameOf(c.file), c.record) << c.file;
    }
}

// Who made a record and when tell whether an upload may have made it, and the bytes of its first
// revision: a record of this user's whose first revision held other bytes is another document
// (made from another client or machine), never the file's.
TEST(FolderMarks, AnUploadMayHaveMadeOnlyARecordOfThisUserMadeSinceItsMarkWithItsBytes) {
    const SendingMark mark{"h1", kBefore};
    // A record whose read the service refused, made by `creator` at `created`.
    const auto refused = [](const char* name, const char* creator, const char* created) {
        return ListedRecord{name, "", created, creator, "7", 1, false, std::nullopt, true};
    };
    const struct {
        const char* why;
        SendingMark mark;
        ListedRecord record;
        bool mayHaveMade;
    } cases[] = {
        {"ours", mark, {"Report.docx", "h1", kLater, "7", "7", 1}, true},
        {"retitled", mark, {"Other.docx", "h1", kLater, "7", "7", 1}, true},
        // Revised since: its first revision's bytes tell; where they could not be read, it
        // may be the file's.
        {"revised since, first revision not read",
         mark,
         {"Other.docx", "h2", kLater, "7", "7", 2},
         true},
        {"revised since, its first revision the bytes sent",
         mark,
         {"Other.docx", "h2", kLater, "7", "7", 2, false, "h1"},
         true},
        {"revised since, its first revision other bytes",
         mark,
         {"Report.docx", "h1", kLater, "7", "7", 3, false, "h3"},
         false},
        {"revised since, first revision read, another user's",
         mark,
         {"Report.docx", "h2", kLater, "8", "7", 2, false, "h1"},
         false},
        {"other bytes at its first revision",
         mark,
         {"Report.docx", "h2", kLater, "7", "7", 1},
         false},
        {"another user's", mark, {"Report.docx", "h1", kLater, "8", "7", 1}, false},
        {"no known creator", mark, {"Report.docx", "h1", kLater, "", "7", 1}, false},
        {"no known user", mark, {"Report.docx", "h1", kLater, "", "", 1}, false},
        {"made before the mark",
         mark,
         {"Report.docx", "h1", "2024-05-02T10:15:29.0000000", "7", "7", 1},
         false},
        {"made when is not known", mark, {"Report.docx", "h1", "", "7", "7", 1}, false},
        {"its read refused", mark, {"Report.docx", "", kLater, "7", "7", 2}, false},
        // Refused under the name the file went as, it stays the file's: a store that fails may
        // refuse every read of the record the upload made.
        {"its read refused, under the file's name", mark, refused("Report.docx", "7", kLater),
         true},
        {"its read refused, under the name a renamed file went as",
         {"h1", kBefore, "Report.docx"},
         refused("Report.docx", "7", kLater),
         true},
        {"its read refused, under another name", mark, refused("Other.docx", "7", kLater), false},
        {"its read refused, another user's", mark, refused("Report.docx", "8", kLater), false},
        {"its read refused, made before the mark", mark,
         refused("Report.docx", "7", "2024-05-02T10:15:29.0000000"), false},
        {"its read refused, a mark that knew no time",
         {"h1", ""},
         refused("Report.docx", "7", kLater),
         false},
        // A read that failed for a while: the bytes may be those sent.
        {"bytes to be read later", mark, {"Report.docx", "", kLater, "7", "7", 1, true}, true},
        {"bytes to be read later, another user's",
         mark,
         {"Report.docx", "", kLater, "8", "7", 1, true},
         false},
        {"bytes to be read later, made before the mark",
         mark,
         {"Report.docx", "", "2024-05-02T10:15:29.0000000", "7", "7", 1, true},
         false},
        {"a mark that knew no time", {"h1", ""}, {"R.docx", "h1", kLater, "7", "7", 1}, true},
        {"a mark that knew no time, other bytes",
         {"h1", ""},
         {"R.docx", "h2", kLater, "7", "7", 1},
         false},
        // No search read its first revision: not taken for the file's.
        {"a mark that knew no time, revised since, first revision not read",
         {"h1", ""},
         {"R.docx", "h2", kLater, "7", "7", 2},
         false},
        {"a mark that knew no time, revised since, its first revision the bytes sent",
         {"h1", ""},
         {"R.docx", "h2", kLater, "7", "7", 2, false, "h1"},
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayHaveMade("Report.docx", c.mark, c.record), c.mayHaveMade) << c.why;
    }
}

// The bytes sent, then the name the filter gives the file, break ties between several records
// (or files); files sent with equal bytes whose records all hold them are paired one to one;
// where nothing tells, or a record whose bytes are to be read later may be the one, the file is
// unsure.
TEST(FolderMarks, FilesArePairedWithTheRecordsTheirUploadsMade) {
    const auto ours = [](const char* name, const char* hash, int revision = 1) {
        return ListedRecord{name, hash, kLater, "7", "7", revision};
    };
    const auto later = [](const char* name) {
        return ListedRecord{name, "", kLater, "7", "7", 1, true};
    };
    const auto refused = [](const char* name) {
        return ListedRecord{name, "", kLater, "7", "7", 1, false, std::nullopt, true};
    };
    const struct {
        const char* why;
        SendingMarkMap marks;
        std::vector<ListedRecord> records;
        std::map<std::string, std::size_t> taken;
        std::set<std::string> unsure;
        std::set<std::string> unread{};  // of `unsure`, for a record to be read later
    } cases[] = {
        {"one record, retitled and revised",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Other.docx", "h2", 2)},
         {{"Report.docx", 0}},
         {}},
        {"none made",
         {{"Report.docx", {"h1", kBefore}}},
         {ListedRecord{"Report.docx", "h1", kLater, "8", "7", 1}},
         {},
         {}},
        {"another document of this user's",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Report.docx", "h2")},
         {},
         {}},
        {"the bytes sent decide",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Report.docx", "h2", 2), ours("Other.docx", "h1")},
         {{"Report.docx", 1}},
         {}},
        {"then the name",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Other.docx", "h2", 2), ours("Report.docx", "h3", 2)},
         {{"Report.docx", 1}},
         {}},
        {"a renamed file by the name it went under",
         {{"Renamed.docx", {"h1", kBefore, "Report.docx"}}},
         {ours("Renamed.docx", "h2", 2), ours("Report.docx", "h3", 2)},
         {{"Renamed.docx", 1}},
         {}},
        {"neither decides",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("A.docx", "h2", 2), ours("B.docx", "h3", 2)},
         {},
         {"Report.docx"}},
        {"two files, two records, by their bytes",
         {{"A.txt", {"ha", kBefore}}, {"B.txt", {"hb", kBefore}}},
         {ours("x.txt", "hb"), ours("y.txt", "ha")},
         {{"A.txt", 1}, {"B.txt", 0}},
         {}},
        {"two files, one record: the other file made none",
         {{"A.txt", {"ha", kBefore}}, {"B.txt", {"hb", kBefore}}},
         {ours("x.txt", "hb")},
         {{"B.txt", 0}},
         {}},
        {"two files of the same bytes, one record: by its name",
         {{"A.txt", {"h", kBefore}}, {"B.txt", {"h", kBefore}}},
         {ours("B.txt", "h")},
         {{"B.txt", 0}},
         {}},
        {"three files of the same bytes, three records retitled: one to one",
         {{"A.txt", {"h", kBefore}}, {"B.txt", {"h", kBefore}}, {"C.txt", {"h", kBefore}}},
         {ours("x.txt", "h"), ours("y.txt", "h"), ours("z.txt", "h")},
         {{"A.txt", 0}, {"B.txt", 1}, {"C.txt", 2}},
         {}},
        {"two files of the same bytes, one record retitled: one made none",
         {{"A.txt", {"h", kBefore}}, {"B.txt", {"h", kBefore}}},
         {ours("x.txt", "h")},
         {{"A.txt", 0}},
         {}},
        {"files of the same bytes and a record revised to others: unsure",
         {{"A.txt", {"h", kBefore}}, {"B.txt", {"h", kBefore}}},
         {ours("x.txt", "h"), ours("y.txt", "h2", 2)},
         {},
         {"A.txt", "B.txt"}},
        {"a record made before one of the marks",
         {{"A.txt", {"ha", kBefore}}, {"B.txt", {"hb", kLater}}},
         {ListedRecord{"x.txt", "hx", kBetween, "7", "7", 2}},
         {{"A.txt", 0}},
         {}},
        {"a record whose read was refused",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Report.docx", "", 2)},
         {},
         {}},
        {"a record whose read was refused, under the file's name: taken, its bytes not known",
         {{"Report.docx", {"h1", kBefore}}},
         {refused("Report.docx")},
         {{"Report.docx", 0}},
         {}},
        {"two files, two records whose reads were refused: each by its name",
         {{"A.txt", {"ha", kBefore}}, {"B.txt", {"hb", kBefore}}},
         {refused("B.txt"), refused("A.txt")},
         {{"A.txt", 1}, {"B.txt", 0}},
         {}},
        {"a record whose read was refused, of the name, beside one with the bytes sent: that one",
         {{"Report.docx", {"h1", kBefore}}},
         {refused("Report.docx"), ours("Another.docx", "h1")},
         {{"Report.docx", 1}},
         {}},
        {"a record whose read was refused, of the name, beside one to be read later: unsure",
         {{"Report.docx", {"h1", kBefore}}},
         {refused("Report.docx"), later("Other.docx")},
         {},
         {"Report.docx"},
         {"Report.docx"}},
        {"a record to be read later",
         {{"Report.docx", {"h1", kBefore}}},
         {later("Other.docx")},
         {},
         {"Report.docx"},
         {"Report.docx"}},
        {"a record to be read later beside one with the bytes sent: that one",
         {{"Report.docx", {"h1", kBefore}}},
         {later("Other.docx"), ours("Another.docx", "h1")},
         {{"Report.docx", 1}},
         {}},
        {"a record to be read later beside one revised, of the name: no name decides",
         {{"Report.docx", {"h1", kBefore}}},
         {later("Other.docx"), ours("Report.docx", "h2", 2)},
         {},
         {"Report.docx"},
         {"Report.docx"}},
    };
    for (const auto& c : cases) {
        const SentPairs pairs = PairSent(c.marks, c.records);
        EXPECT_EQ(pairs.taken, c.taken) << c.why;
        EXPECT_EQ(pairs.unsure, c.unsure) << c.why;
        EXPECT_EQ(pairs.unread, c.unread) << c.why;
    }
}

}  // namespace
