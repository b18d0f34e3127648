// The marks a folder keeps for uploads that may have made a record: which listed record is taken
// up for a marked file, by who made it and when, ties broken by its bytes and the name the
// filter gives a record of that file.

#include <gtest/gtest.h>

#include <map>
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

// Only what nobody else can change tells whether an upload may have made a record: who made
// it and when; its name and bytes may have changed since.
TEST(FolderMarks, AnUploadMayHaveMadeOnlyARecordOfThisUserMadeSinceItsMark) {
    const SendingMark mark{"h1", "2024-05-02T10:15:30.0000000"};
    const struct {
        const char* why;
        SendingMark mark;
        ListedRecord record;
        bool mayHaveMade;
    } cases[] = {
        {"ours", mark, {"Report.docx", "h1", kLater, "Dana", "Dana"}, true},
        {"retitled and revised", mark, {"Other.docx", "h2", kLater, "Dana", "Dana"}, true},
        {"another user's", mark, {"Report.docx", "h1", kLater, "Olga", "Dana"}, false},
        {"no known creator", mark, {"Report.docx", "h1", kLater, "", "Dana"}, false},
        {"made before the mark",
         mark,
         {"Report.docx", "h1", "2024-05-02T10:15:29.0000000", "Dana", "Dana"},
         false},
        {"made when is not known", mark, {"Report.docx", "h1", "", "Dana", "Dana"}, true},
        {"a mark that knew no time", {"h1", ""}, {"R.docx", "h1", kLater, "Dana", "Dana"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayHaveMade(c.mark, c.record), c.mayHaveMade) << c.why;
    }
}

// The bytes sent, then the name the filter gives the file, break ties between several records
// (or files); where they do not, the file is unsure, and a record that could not be read is no
// file's for sure.
TEST(FolderMarks, FilesArePairedWithTheRecordsTheirUploadsMade) {
    const auto ours = [](const char* name, const char* hash) {
        return ListedRecord{name, hash, kLater, "Dana", "Dana"};
    };
    const struct {
        const char* why;
        SendingMarkMap marks;
        std::vector<ListedRecord> records;
        std::map<std::string, std::size_t> taken;
        std::set<std::string> unsure;
    } cases[] = {
        {"one record, retitled and revised",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Other.docx", "h2")},
         {{"Report.docx", 0}},
         {}},
        {"none made",
         {{"Report.docx", {"h1", kBefore}}},
         {ListedRecord{"Report.docx", "h1", kLater, "Olga", "Dana"}},
         {},
         {}},
        {"the bytes sent decide",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Report.docx", "h2"), ours("Other.docx", "h1")},
         {{"Report.docx", 1}},
         {}},
        {"then the name",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Other.docx", "h2"), ours("Report.docx", "h3")},
         {{"Report.docx", 1}},
         {}},
        {"a renamed file by the name it went under",
         {{"Renamed.docx", {"h1", kBefore, "Report.docx"}}},
         {ours("Renamed.docx", "h2"), ours("Report.docx", "h3")},
         {{"Renamed.docx", 1}},
         {}},
        {"neither decides",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("A.docx", "h2"), ours("B.docx", "h3")},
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
        {"a record made before one of the marks",
         {{"A.txt", {"ha", kBefore}}, {"B.txt", {"hb", kLater}}},
         {ListedRecord{"x.txt", "hx", kBetween, "Dana", "Dana"}},
         {{"A.txt", 0}},
         {}},
        {"a record that could not be read",
         {{"Report.docx", {"h1", kBefore}}},
         {ours("Report.docx", "")},
         {},
         {"Report.docx"}},
    };
    for (const auto& c : cases) {
        const SentPairs pairs = PairSent(c.marks, c.records);
        EXPECT_EQ(pairs.taken, c.taken) << c.why;
        EXPECT_EQ(pairs.unsure, c.unsure) << c.why;
    }
}

}  // namespace
