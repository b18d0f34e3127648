// A held document's revisions sent without an answer, settled by the read of the server's bytes
// that a listing makes: a revision holding bytes sent is this host's own and becomes the base;
// any other is another client's, after every one of them, so none of them is taken for this
// host's own again.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "synchost/HeldDocument.h"

namespace {

using synchost::DocumentRevision;
using synchost::HeldItem;
using synchost::SentBytes;
using synchost::TakeMadeRecord;
using synchost::TakeOwnRevision;

TEST(HeldDocument, TheServersBytesReadSettleTheRevisionsSentWithoutAnAnswer) {
    const DocumentRevision base{"2;t2", "h-answered"};
    const std::vector<SentBytes> sent = {{"h-lost-1", "f1"}, {"h-lost-2", "f2"}};
    const struct {
        const char* why;
        std::vector<SentBytes> sent;
        DocumentRevision server;
        bool changed;
        DocumentRevision base;
        std::vector<SentBytes> sentAfter;
    } cases[] = {
        {"a revision of bytes sent: this host's own",
         sent,
         {"3;t3", "h-lost-1"},
         true,
         {"3;t3", "h-lost-1"},
         {}},
        {"another client's revision: the sends are history",
         sent,
         {"3;t3", "h-theirs"},
         true,
         base,
         {}},
        {"its bytes not read: nothing settled", sent, {"3;t3", ""}, false, base, sent},
        {"nothing sent without an answer", {}, {"3;t3", "h-theirs"}, false, base, {}},
    };
    for (const auto& c : cases) {
        HeldItem item{.base = base, .server = c.server, .sentUnanswered = c.sent};
        EXPECT_EQ(TakeOwnRevision(item), c.changed) << c.why;
        EXPECT_EQ(item.base, c.base) << c.why;
        EXPECT_EQ(item.sentUnanswered, c.sentAfter) << c.why;
    }
}

// A copy taken up before any read of its record answered: the read settles what its base is.
// Nothing goes up over another user's revision of a record made with the bytes sent.
TEST(HeldDocument, ARecordTakenUpUnreadTakesTheBaseItsFirstRevisionShows) {
    const DocumentRevision unanswered{synchost::kSentUnanswered, "h-sent"};
    const struct {
        const char* why;
        DocumentRevision server;
        std::optional<std::string> first;
        bool changed;
        DocumentRevision base;
    } cases[] = {
        {"made with the bytes sent", {"1;t1", "h-sent"}, std::nullopt, true, {"1;t1", "h-sent"}},
        {"made with others: the file goes up over it",
         {"1;t1", "h-other"},
         std::nullopt,
         true,
         {"1;t1", "h-other"}},
        {"made with others, revised since: another document, nothing goes over it",
         {"3;t3", "h-later"},
         "h-other",
         false,
         unanswered},
        {"made with the bytes sent, revised by another: theirs",
         {"3;t3", "h-later"},
         "h-sent",
         true,
         {synchost::kFirstRevision, "h-sent"}},
        {"revised since, its first revision not read",
         {"3;t3", "h-later"},
         std::nullopt,
         false,
         unanswered},
        {"not read", {"1;t1", ""}, std::nullopt, false, unanswered},
    };
    for (const auto& c : cases) {
        HeldItem item{.base = unanswered, .server = c.server};
        EXPECT_EQ(TakeMadeRecord(item, c.first), c.changed) << c.why;
        EXPECT_EQ(item.base, c.base) << c.why;
    }
    HeldItem answered{.base = {"1;t1", "h-sent"}, .server = {"2;t2", "h-other"}};
    EXPECT_FALSE(TakeMadeRecord(answered, "h-other"));
}

}  // namespace
