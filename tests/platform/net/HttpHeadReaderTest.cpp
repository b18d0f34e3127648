/*
 * Feeds raw reply lines to HttpHeadReader one at a time and compares the sink's callbacks, written
 * as strings, against the expected list. The cases cover status-line parsing, trimming of header
 * values, obsolete line folding, lines that are dropped, which heads are final, and how Settle
 * decides the end of an authentication challenge.
 */
#include "platform/net/HttpHeadReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes what the reader hands on as one text: "status|reason", "name=value", "end" or
// "end(interim)".
class RecordingSink final : public platform::HttpTransferSink {
public:
    void OnStatus(long status, std::string_view reason) override {
        events.push_back(std::to_string(status) + "|" + std::string(reason));
    }
    void OnHeader(std::string_view name, std::string_view value) override {
        events.push_back(std::string(name) + "=" + std::string(value));
    }
    void OnHeadersEnd(bool final) override { events.push_back(final ? "end" : "end(interim)"); }
    bool OnBody(std::string_view) override { return true; }

    std::vector<std::string> events;
};

// Uses a fresh reader for each list and never calls Settle, so the end of a held-back challenge is
// never emitted here.
std::vector<std::string> Read(const std::vector<std::string>& lines) {
    RecordingSink sink;
    platform::HttpHeadReader reader(sink);
    for (const std::string& line : lines) {
        reader.OnLine(line);
    }
    return sink.events;
}

using Events = std::vector<std::string>;

// A missing space before the reason, extra blanks, tabs, a bare "\n" or no line end at all are
// each accepted. The reason is trimmed and may be empty, and a line with no numeric code reads as
// status 0.
TEST(HttpHeadReaderTest, StatusLinesAsHttp11HasThem) {
    const struct {
        const char* line;
        const char* read;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", "200|OK"},
        {"HTTP/1.1 200OK\r\n", "200|OK"},
        {"HTTP/1.1 200  Two words \r\n", "200|Two words"},
        {"HTTP/1.1 204\r\n", "204|"},
        {"HTTP/1.1 204 \r\n", "204|"},
        {"HTTP/1.0\t404\tNot Found\n", "404|Not Found"},
        {"HTTP/1.1  503 Busy", "503|Busy"},
        {"HTTP/1.1 OK\r\n", "0|OK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read({c.line}), Events{c.read}) << c.line;
    }
}

// Names keep their case and repeated names are reported separately. Fold lines join the previous
// value with one blank, and a fold of blanks only adds nothing. A line with no colon, an empty
// name, or a name that is not a token is dropped, and a dropped line also ends the chain a later
// fold could join. Blanks before the colon are trimmed. A 1xx head, or a 302 with a Location, ends
// as interim, while a 302 without Location is final. After a final head, header lines are dropped
// until the next status line.
TEST(HttpHeadReaderTest, HeaderLinesFoldsAndLinesThatAreNoHeader) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        Events read;
    } cases[] = {
        {"trimmed values, repeats kept",
         {"HTTP/1.1 200 OK\r\n", "A:  1 \r\n", "a:2\r\n", "Empty:\r\n", "\r\n"},
         {"200|OK", "A=1", "a=2", "Empty=", "end"}},
        {"an obsolete fold joins with one blank",
         {"HTTP/1.1 200 OK\r\n", "X-Long: first\r\n", "  second \r\n", "\tthird\r\n", "B: b\r\n",
          "\r\n"},
         {"200|OK", "X-Long=first second third", "B=b", "end"}},
        {"a fold of an empty value, and a fold of blanks only",
         {"HTTP/1.1 200 OK\r\n", "X:\r\n", " v\r\n", "   \r\n", "\r\n"},
         {"200|OK", "X=v", "end"}},
        {"a fold without a header before it, no colon, no name, no token",
         {"HTTP/1.1 200 OK\r\n", " :x\r\n", "no colon\r\n", ":y\r\n", "Bad Name: z\r\n",
          "B(ad): w\r\n", "Name : kept\r\n", "\r\n"},
         {"200|OK", "Name=kept", "end"}},
        {"a fold after a dropped line does not join the header before it",
         {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "no colon\r\n", " more\r\n", "\r\n"},
         {"200|OK", "A=1", "end"}},
        {"interim and redirected heads are not final",
         {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n",
          "HTTP/1.1 302 Found\r\n", "\r\n"},
         {"100|Continue", "end(interim)", "302|Found", "Location=/x", "end(interim)", "302|Found",
          "end"}},
        {"trailers after a final head are dropped; a status line starts a new reply",
         {"HTTP/1.1 500 Broken\r\n", "\r\n", "X-Trailer: t\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "A: 1\r\n", "\r\n", "Content-Type: text/plain\r\n"},
         {"500|Broken", "end", "200|OK", "A=1", "end"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.lines), c.read) << c.what;
    }
}

// A sign-in challenge that the transfer answers is no final head: the signed-in reply is.
// Until the next status line, its body or the transfer's end tell, its end is held back.
TEST(HttpHeadReaderTest, AChallengeIsFinalOnlyWhenNoReplyFollowsIt) {
    // A 401 or 407 head holds its end back. The next status line makes it "end(interim)", while
    // Settle, with no status line following, makes it final. A head that is not a challenge, like
    // the 404 here, ends at once without any Settle.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        bool settle;  // its body begins, or the transfer ends
        Events read;
    } cases[] = {
        {"answered by the transfer",
         {"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Negotiate\r\n", "\r\n",
          "HTTP/1.1 200 OK\r\n", "\r\n"},
         true,
         {"401|Unauthorized", "WWW-Authenticate=Negotiate", "end(interim)", "200|OK", "end"}},
        {"a proxy's, answered",
         {"HTTP/1.1 407 Proxy Authentication Required\r\n", "\r\n", "HTTP/1.1 404 Gone\r\n",
          "\r\n"},
         false,
         {"407|Proxy Authentication Required", "end(interim)", "404|Gone", "end"}},
        {"not answered: its body or the end makes it final",
         {"HTTP/1.1 401 Unauthorized\r\n", "\r\n"},
         true,
         {"401|Unauthorized", "end"}},
        {"not yet told", {"HTTP/1.1 401 Unauthorized\r\n", "\r\n"}, false, {"401|Unauthorized"}},
        {"twice answered, then refused",
         {"HTTP/1.1 401 A\r\n", "\r\n", "HTTP/1.1 401 B\r\n", "X-T: t\r\n", "\r\n"},
         true,
         {"401|A", "end(interim)", "401|B", "X-T=t", "end"}},
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        platform::HttpHeadReader reader(sink);
        for (const std::string& line : c.lines) {
            reader.OnLine(line);
        }
        if (c.settle) {
            reader.Settle();
            // A second Settle must add nothing, so the "end" appears once.
            reader.Settle();  // told once
        }
        EXPECT_EQ(sink.events, c.read) << c.what;
    }
}

}  // namespace
