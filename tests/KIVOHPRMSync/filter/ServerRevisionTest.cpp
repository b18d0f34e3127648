// The text that names a record's revision: its revision number and its update time to the
// service's full precision, the same for a listing and an upload's reply of one revision.

#include <gtest/gtest.h>

#include <string>

#include "KIVOHPRMSync/filter/ServerRevision.h"
#include "platform/text/CodePage.h"
#include "tests/support/JsonText.h"

namespace {

using testsupport::ParseJson;

TEST(ServerRevision, NamesTheRevisionNumberAndTheFullUpdateTime) {
    struct Case {
        const char* record;
        const char* text;
    };
    const Case cases[] = {
        {R"({"RecordRevisionNumber": {"Value": 3},
             "DateLastUpdated": {"DateTime": "2024-04-10T13:00:00.1234567Z"}})",
         "3;2024-04-10T13:00:00.1234567"},
        // Times within one second stay apart; a time without a fraction is padded.
        {R"({"RecordRevisionNumber": {"Value": 3},
             "DateLastUpdated": {"DateTime": "2024-04-10T13:00:00.12Z"}})",
         "3;2024-04-10T13:00:00.1200000"},
        {R"({"RecordRevisionNumber": {"Value": 3},
             "DateLastUpdated": {"DateTime": "2024-04-10T13:00:00Z"}})",
         "3;2024-04-10T13:00:00.0000000"},
        // No revision number is revision 1; no date that reads leaves the time empty.
        {R"({"DateLastUpdated": {"DateTime": "2024-04-10T13:00:00Z"}})",
         "1;2024-04-10T13:00:00.0000000"},
        {R"({"RecordRevisionNumber": {"Value": 7}})", "7;"},
        {R"({"RecordRevisionNumber": {"Value": 7}, "DateLastUpdated": {"DateTime": "soon"}})",
         "7;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Utf16ToUtf8(ServerRevisionText(ParseJson(c.record))), c.text)
            << c.record;
    }
}

}  // namespace
