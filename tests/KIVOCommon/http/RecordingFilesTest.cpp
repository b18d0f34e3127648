/*
 * Checks the helpers that record HTTP exchanges to files and replay them: the prefix and file
 * names, request files, request matching, and reading and writing response and error files. Each
 * test gets a recording folder from RecordingSettings, writes or reads files there through the
 * functions under test, and compares the exact bytes with TempRegistry::ReadFile or the fields of
 * an LSResponseFake. RecordingPrefix and RequestSequenceNumber are globals read by the naming
 * functions, and the tests set them directly. Failures show as thrown bare HRESULTs, LSHttpError,
 * other exceptions or lines in log_.
 */
#include <gtest/gtest.h>

#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "KIVOCommon/http/LSResponseFake.h"
#include "KIVOCommon/http/RecordedRequest.h"
#include "KIVOCommon/http/RecordingFiles.h"
#include "platform/com/SafeArray.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingSettings.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using namespace LSHttpRequestMocks;
using testsupport::TempRegistry;
using namespace std::string_literals;

// Returns the bytes of a byte SAFEARRAY, or "<not bytes>" for any other variant, which is how a
// response without a body shows in the tables below.
std::string BodyBytes(const _variant_t& body) {
    if (body.vt != (VT_ARRAY | VT_UI1)) {
        return "<not bytes>";
    }
    // Reads only the first bound, so this handles one-dimensional arrays only.
    return {static_cast<const char*>(body.parray->pvData), body.parray->rgsabound[0].cElements};
}

class RecordingFilesTest : public ::testing::Test {
protected:
    RecordingFilesTest() { LSDiag::ErrorLoggingEnabled = true; }

    CStdStr Wide(const std::string& path) const { return CStdStr(path); }
    // Reads the response file holding `content`.
    LSResponseFake Read(const std::string& content) {
        LSResponseFake response;
        // Writes content to res.txt in the recording folder and reads it back through the reader
        // under test.
        LSResponseFake::ReadFromFile(Wide(settings_.Folder().Write("res.txt", content)), response);
        return response;
    }

    testsupport::RecordingSettings settings_;
    testsupport::LogCapture log_;
};

TEST_F(RecordingFilesTest, PrefixHoldsTheSanitisedRecordingNameAndTheModuleName) {
    const std::string base = settings_.Folder().Path();
    // Spaces and '#' each become '_': "Sync Test #1" turns into "Sync_Test__1", a folder under the
    // base, with the module name as the file prefix.
    EXPECT_EQ(GetRecordingPrefix(u"Sync Test #1"), Wide(base + "/Sync_Test__1/KIVOCommon_tests"));
    EXPECT_EQ(testsupport::NamesIn(base), std::set<std::string>{"Sync_Test__1"});
    // Kept until a double is given a recording name.
    EXPECT_EQ(GetRecordingPrefix(u"Other"), Wide(base + "/Sync_Test__1/KIVOCommon_tests"));

    // Clearing the global makes the next call compute the prefix again; an empty name puts the
    // files directly in the base folder.
    RecordingPrefix.clear();
    EXPECT_EQ(GetRecordingPrefix(u""), Wide(base + "/KIVOCommon_tests"));
}

TEST_F(RecordingFilesTest, TheRequestNamesItsFiles) {
    const struct {
        const char16_t* method;
        const char16_t* url;
        const char16_t* soapAction;
        const char16_t* key;
    } cases[] = {
        {u"GET", u"http://h/Record/123?format=json", u"", u"123"},
        {u"POST", u"http://h/Record/123?format=json", u"", u""},
        {u"get", u"http://h/x?path=a/b", u"", u"b"},  // the last '/' of the whole url
        {u"PUT", u"http://h/a.b-c", u"", u"a_b_c"},
        {u"GET", u"http://h/Record/", u"", u""},
        {u"GET", u"Record", u"", u""},
        {u"POST", u"http://h/_vti_bin/Lists.asmx", u"GetListItems", u"GetListItems"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingKey({c.method, c.url, c.soapAction}), c.key) << CStdStr(c.url);
    }

    const std::string prefix = settings_.Folder().Path() + "/KIVOCommon_tests";
    // The number is padded to six digits, giving "000005"; 1000000 needs seven and is written in
    // full.
    RequestSequenceNumber = 5;
    const auto [request, response] =
        RecordingFileNames({u"POST", u"http://h/Record/123?format=json", u""}, u"");
    EXPECT_EQ(request, Wide(prefix + "_000005_req_POST_.txt"));
    EXPECT_EQ(response, Wide(prefix + "_000005_res_POST_.txt"));
    RequestSequenceNumber = 1000000;
    EXPECT_EQ(RecordingFileNames({u"GET", u"http://h/Record/123", u""}, u"").first,
              Wide(prefix + "_1000000_req_GET_123.txt"));
}

TEST_F(RecordingFilesTest, RequestFilesRoundTrip) {
    const std::string path = settings_.File("req.txt");
    WriteRequestFile(Wide(path), {u"POST", u"http://h/Record?q=1", u""});
    // Method, URL and SOAP action each end in LF, followed by one empty line; an empty action
    // leaves an empty line of its own.
    EXPECT_EQ(TempRegistry::ReadFile(path), "POST\nhttp://h/Record?q=1\n\n");
    // Filled with other values first so the test shows that reading overwrites all three fields.
    RecordedRequest read{u"x", u"y", u"z"};
    ReadRecordedRequest(Wide(path), read);
    EXPECT_EQ(read.method, u"POST");
    EXPECT_EQ(read.url, u"http://h/Record?q=1");
    EXPECT_EQ(read.soapAction, u"");

    WriteRequestFile(Wide(path), {u"POST", u"http://h/Lists.asmx", u"GetListItems"});
    EXPECT_EQ(TempRegistry::ReadFile(path), "POST\nhttp://h/Lists.asmx\nGetListItems\n\n");
    ReadRecordedRequest(Wide(path), read);
    EXPECT_EQ(read.soapAction, u"GetListItems");

    // A missing request file throws a bare int.
    EXPECT_THROW(ReadRecordedRequest(Wide(settings_.File("missing.txt")), read), int);
}

TEST_F(RecordingFilesTest, RequestsMatchByMethodActionAndUrl) {
    const struct {
        RecordedRequest current;
        RecordedRequest recorded;
        bool matches;
    } cases[] = {
        {{u"GET", u"http://h/a?page=2", u""}, {u"GET", u"http://h/a?page=1", u""}, true},
        {{u"POST", u"http://h/a?page=2", u""}, {u"POST", u"http://h/a?page=1", u""}, false},
        {{u"get", u"http://h/a?page=2", u""}, {u"get", u"http://h/a?page=1", u""}, false},
        {{u"GET", u"http://h/a", u""}, {u"GET", u"http://h/b", u""}, false},
        {{u"GET", u"http://h/a", u""}, {u"get", u"http://h/a", u""}, false},
        {{u"POST", u"http://h/a", u"Get"}, {u"POST", u"http://h/a", u"get"}, false},
        {{u"POST", u"http://h/a", u"Get"}, {u"POST", u"http://h/a", u"Get"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestMatches(c.current, c.recorded), c.matches)
            << CStdStr(c.current.method) << " " << CStdStr(c.current.url);
    }
}

TEST_F(RecordingFilesTest, ResponseFilesRead) {
    const struct {
        std::string content;
        LONG status;
        std::u16string statusText;
        HeaderList headers;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\nA: 1\nB:2\n\nabc",
         404,
         u"Not Found",
         {{u"A", u"1"}, {u"B", u"2"}},
         "abc"},
        {"HTTP/1.1 200 OK\nA: b\n\nx\n\ny", 200, u"OK", {{u"A", u"b"}}, "x\n\ny"},
        // Without an LF LF pair the whole file is the head.
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r\n", 200, u"OK\r", {{u"A", u"b"}}, "<not bytes>"},
        {"HTTP/1.1 200 OK\nNoColon\nEmpty:\nSpaces:  two \n\n",
         200,
         u"OK",
         {{u"NoColon", u""}, {u"Empty", u""}, {u"Spaces", u" two "}},
         "<not bytes>"},
        {"HTTP/1.1 1223 \nA: b\n\n", 1223, u"", {{u"A", u"b"}}, "<not bytes>"},
    };
    for (const auto& c : cases) {
        const LSResponseFake response = Read(c.content);
        EXPECT_EQ(response.status, c.status) << c.content;
        EXPECT_EQ(response.statusText, c.statusText) << c.content;
        EXPECT_EQ(response.headers, c.headers) << c.content;
        EXPECT_EQ(BodyBytes(response.body), c.body) << c.content;
        EXPECT_TRUE(response.IsLoaded());
    }
    // A file with only a status line is not loaded, while every case above has at least one
    // header.
    EXPECT_FALSE(Read("HTTP/1.1 200 OK\n\n").IsLoaded());
}

TEST_F(RecordingFilesTest, ResponseFilesThatCannotBeReplayed) {
    try {
        // The error marker, then the status and message separated by a tab, replays as a thrown
        // LSHttpError.
        Read("!!!HttpError!!!\n503\tService Unavailable");
        ADD_FAILURE() << "no error thrown";
    } catch (const LSHttpError& error) {
        EXPECT_EQ(error.status, 503);
        EXPECT_EQ(error.message, u"Service Unavailable");
        EXPECT_EQ(error.retryAfterSeconds, 0);
        EXPECT_EQ(error.responseBody, u"");
    }
    // The marker without a status line is rejected with E_INVALIDARG.
    EXPECT_EQ(ThrownBareHResult([&] { Read("!!!HttpError!!!"); }), E_INVALIDARG);

    // Any bytes before "HTTP/1.1" make the head unreadable: E_FAIL plus a log line.
    EXPECT_EQ(ThrownBareHResult([&] { Read("\xEF\xBB\xBFHTTP/1.1 200 OK\nA: b\n\n"); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("Unexpected text header in recording"));
    // A status text that is not valid UTF-8 throws std::range_error.
    EXPECT_THROW(Read("HTTP/1.1 200 \xFF\n\n"), std::range_error);

    LSResponseFake missing = Read("HTTP/1.1 200 OK\nA: b\n\nabc");
    // Reading a missing file over a loaded response resets it: status 0, not loaded, empty body.
    LSResponseFake::ReadFromFile(Wide(settings_.File("missing.txt")), missing);
    EXPECT_EQ(missing.status, 0);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.body.vt, VT_EMPTY);
    EXPECT_TRUE(log_.Contains("Failed to read binary file " + settings_.File("missing.txt")));
}

TEST_F(RecordingFilesTest, ResponseFilesKeepHeadersButNotSecrets) {
    LSResponseFake response = Read("HTTP/1.1 201 Created\nA: b\n\n\x01\x00\xFF"s);
    response.headers = {{u"Content-Type", u"text/plain"},
                        {u"set-cookie", u"session=abc"},
                        {u"Set-Cookie2", u"x=1"},
                        {u"WWW-Authenticate", u"Negotiate abc"},
                        {u"Authorization", u"Bearer t"},
                        {u"Proxy-Authenticate", u"Basic realm=x"},
                        {u"X-Empty", u""}};
    const std::string path = settings_.File("res.txt");
    WriteResponseFile(Wide(path), response);
    // Credential headers are redacted whatever their case, the WWW-Authenticate challenge is kept,
    // and the body bytes, NUL included, follow the empty line unchanged.
    EXPECT_EQ(TempRegistry::ReadFile(path),
              "HTTP/1.1 201 Created\n"
              "Content-Type: text/plain\n"
              "set-cookie: [redacted]\n"
              "Set-Cookie2: [redacted]\n"
              "WWW-Authenticate: Negotiate abc\n"
              "Authorization: [redacted]\n"
              "Proxy-Authenticate: [redacted]\n"
              "X-Empty: \n"
              "\n\x01\x00\xFF"s);
    LSResponseFake read;
    LSResponseFake::ReadFromFile(Wide(path), read);
    EXPECT_EQ(read.status, 201);
    // All 7 headers come back, redacted ones included, and the empty value stays empty.
    EXPECT_EQ(read.headers.size(), 7u);
    EXPECT_EQ(read.headers.back(), std::make_pair(CStdStr(u"X-Empty"), CStdStr(u"")));
    EXPECT_EQ(BodyBytes(read.body), "\x01\x00\xFF"s);

    // A string body is written as UTF-8.
    response.body = _variant_t(u"Grüße");
    WriteResponseFile(Wide(path), response);
    EXPECT_NE(TempRegistry::ReadFile(path).find("\n\nGr\xC3\xBC\xC3\x9F"
                                                "e"),
              std::string::npos);
}

TEST_F(RecordingFilesTest, BodiesOfOtherKindsAreLoggedAndNotWritten) {
    const std::string path = settings_.File("res.txt");
    LSResponseFake response;
    response.status = 200;
    response.statusText = u"OK";
    // A number is neither bytes nor text, so only the head is written and the writer logs E_FAIL.
    response.body = _variant_t(LONG{7});
    WriteResponseFile(Wide(path), response);
    EXPECT_EQ(TempRegistry::ReadFile(path), "HTTP/1.1 200 OK\n\n");
    EXPECT_TRUE(
        log_.Contains("LSHttpRequestMocks::`anonymous-namespace'::WriteBodyToFile"
                      "Unexpected return: 80004005"));
}

TEST_F(RecordingFilesTest, ErrorFilesHoldStatusAndMessage) {
    const std::string path = settings_.File("res.txt");
    // Only status and message are written; the body and the 30-second retry are dropped, which is
    // why a replayed error has retryAfterSeconds 0.
    WriteErrorFile(Wide(path), LSHttpError(404, u"Not Found", u"{\"a\":1}", 30));
    EXPECT_EQ(TempRegistry::ReadFile(path), "!!!HttpError!!!\n404\tNot Found");
}

TEST_F(RecordingFilesTest, FilesThatCannotBeWrittenFail) {
    const CStdStr path = Wide(settings_.File("no-such-folder/req.txt"));
    // Writing into a missing folder throws E_FAIL and logs the path.
    EXPECT_EQ(ThrownBareHResult([&] { WriteRequestFile(path, {u"GET", u"u", u""}); }), E_FAIL);
    EXPECT_TRUE(
        log_.Contains("Failed writing to file " + settings_.File("no-such-folder/req.txt")));
}

}  // namespace
