// The marks a folder keeps for uploads that may have made a record: which listed record is taken
// up for a marked file, by the name the filter gives a record of that file.

#include <gtest/gtest.h>

#include <string>

#include "synchost/FolderMarks.h"

namespace {

using synchost::ListedRecord;
using synchost::RecordNameOf;
using synchost::SendingMark;
using synchost::TakesUp;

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

TEST(FolderMarks, ARecordIsTakenUpOnlyOnEveryCondition) {
    const SendingMark mark{"h1", "2024-05-02T10:15:30.0000000", 0};
    const ListedRecord ours{"Report.docx", "h1", "2024-05-02T10:15:31.0000000", "Dana", "Dana"};
    EXPECT_TRUE(TakesUp("Report.docx", mark, ours));
    const struct {
        const char* why;
        ListedRecord record;
    } others[] = {
        {"other bytes", {"Report.docx", "h2", ours.updated, "Dana", "Dana"}},
        {"another name", {"Other.docx", "h1", ours.updated, "Dana", "Dana"}},
        {"another user", {"Report.docx", "h1", ours.updated, "Olga", "Dana"}},
        {"no known creator", {"Report.docx", "h1", ours.updated, "", "Dana"}},
        {"older than the mark",
         {"Report.docx", "h1", "2024-05-02T10:15:29.0000000", "Dana", "Dana"}},
    };
    for (const auto& other : others) {
        EXPECT_FALSE(TakesUp("Report.docx", mark, other.record)) << other.why;
    }
    // A file renamed since it was sent is known by the name it went under.
    SendingMark renamed = mark;
    renamed.sentAs = "Report.docx";
    EXPECT_TRUE(TakesUp("Renamed.docx", renamed, ours));
    EXPECT_FALSE(TakesUp("Renamed.docx", mark, ours));
}

}  // namespace
