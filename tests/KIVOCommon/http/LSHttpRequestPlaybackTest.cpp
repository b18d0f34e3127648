#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "KIVOCommon/http/LSHttpRequestPlayback.h"
#include "platform/com/IStream.h"
#include "platform/xml/XmlDom.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingSettings.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using LSHttpRequestMocks::LSHttpRequestPlayback;

constexpr char kMismatch[] = "Expected request not found can't replay request from recording";

class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() {
        LSDiag::ErrorLoggingEnabled = true;
        playback_.SetRecordingName(u"");
    }

    // Writes the request and response files of send `number` for `method` and `key`.
    void Record(int number, const std::string& method, const std::string& key,
                const std::string& request, const std::string& response) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "%06d", number);
        const std::string stem = std::string("KIVOCommon_tests_") + serial;
        settings_.Folder().Write(stem + "_req_" + method + "_" + key + ".txt", request);
        settings_.Folder().Write(stem + "_res_" + method + "_" + key + ".txt", response);
    }
    void Send(const char16_t* method, const char16_t* url) {
        playback_.open(method, url, _variant_t(true), _variant_t(u""), _variant_t(u""));
        playback_.PerformAsyncVariantSend(url, _variant_t(), nullptr, false, true);
    }

    testsupport::RecordingSettings settings_;
    testsupport::LogCapture log_;
    LSHttpRequestPlayback playback_;
};

// Each reply getter with the HRESULT it throws before a response is loaded.
void ExpectNothingLoaded(LSHttpRequestPlayback& playback) {
    const struct {
        const char* getter;
        std::function<void()> call;
        HRESULT hr;
    } cases[] = {
        {"status", [&] { playback.status(); }, E_FAIL},
        {"statusText", [&] { playback.statusText(); }, E_FAIL},
        {"getResponseHeader", [&] { playback.getResponseHeader(u"A"); }, E_FAIL},
        {"getAllResponseHeaders", [&] { playback.getAllResponseHeaders(); }, E_FAIL},
        {"responseBody", [&] { playback.responseBody(); }, E_PENDING},
        {"responseStream", [&] { playback.responseStream(); }, E_PENDING},
        {"responseText", [&] { playback.responseText(); }, E_PENDING},
        {"responseXML", [&] { playback.responseXML(); }, E_PENDING},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThrownBareHResult(c.call), c.hr) << c.getter;
    }
}

TEST_F(PlaybackTest, AFreshRequestHasNoReply) {
    ExpectNothingLoaded(playback_);
}

TEST_F(PlaybackTest, RepliesFromTheRecording) {
    Record(1, "GET", "123", "GET\nhttp://h/Record/123?page=1\n\n",
           "HTTP/1.1 1223 No Content\nContent-Type: text/xml\nX-Empty:\n\n<a><b>hi</b></a>");
    Send(u"GET", u"http://h/Record/123?page=2");  // a GET matches without its query

    EXPECT_EQ(playback_.status(), 1223);  // as recorded
    EXPECT_EQ(CStdStr(playback_.statusText()), u"No Content");
    EXPECT_EQ(CStdStr(playback_.getResponseHeader(u"content-TYPE")), u"text/xml");
    EXPECT_EQ(CStdStr(playback_.getResponseHeader(u"X-Empty")), u"");
    EXPECT_FALSE(playback_.getResponseHeader(u"X-Empty").operator!());
    EXPECT_TRUE(!playback_.getResponseHeader(u"Missing"));
    EXPECT_TRUE(!playback_.getResponseHeader(_bstr_t()));
    EXPECT_EQ(CStdStr(playback_.getAllResponseHeaders()), u"Content-Type: text/xml\nX-Empty: \n\n");
    EXPECT_EQ(CStdStr(playback_.responseText()), u"<a><b>hi</b></a>");
    EXPECT_EQ(playback_.responseBody().vt, VT_ARRAY | VT_UI1);

    const _variant_t stream = playback_.responseStream();
    ASSERT_EQ(stream.vt, VT_UNKNOWN);
    char bytes[32] = {};
    ULONG read = 0;
    IStreamPtr(stream.punkVal)->Read(bytes, sizeof bytes, &read);
    EXPECT_EQ(std::string(bytes, read), "<a><b>hi</b></a>");

    const IDispatchPtr xml(playback_.responseXML(), false);
    EXPECT_EQ(CStdStr(IXMLDOMDocument2Ptr(xml)->selectSingleNode(u"//b")->get_text()), u"hi");
}

TEST_F(PlaybackTest, AReplyWithoutBodyHasNoStream) {
    Record(1, "POST", "", "POST\nhttp://h/Record\n\n", "HTTP/1.1 204 No Content\nA: b\n\n");
    Send(u"POST", u"http://h/Record");
    EXPECT_EQ(playback_.responseBody().vt, VT_EMPTY);
    EXPECT_EQ(playback_.responseStream().vt, VT_EMPTY);
    EXPECT_EQ(CStdStr(playback_.responseText()), u"");
}

TEST_F(PlaybackTest, ADifferentRequestIsNotReplayed) {
    Record(1, "POST", "", "POST\nhttp://h/Record?page=1\n\n", "HTTP/1.1 200 OK\nA: b\n\n");
    EXPECT_EQ(ThrownBareHResult([&] { Send(u"POST", u"http://h/Record?page=2"); }), E_FAIL);
    EXPECT_TRUE(log_.Contains(kMismatch));
    ExpectNothingLoaded(playback_);
    // The next send has the next number, for which nothing was recorded.
    EXPECT_THROW(Send(u"POST", u"http://h/Record?page=1"), int);
}

TEST_F(PlaybackTest, ARecordedErrorIsThrownAgain) {
    Record(1, "GET", "x", "GET\nhttp://h/x\n\n", "!!!HttpError!!!\n404\tNot Found");
    Record(2, "GET", "y", "GET\nhttp://h/y\n\n", "HTTP/1.1 200 OK\nA: b\n\n");
    try {
        Send(u"GET", u"http://h/x");
        ADD_FAILURE() << "no error thrown";
    } catch (const LSHttpError& error) {
        EXPECT_EQ(error.status, 404);
        EXPECT_EQ(error.message, u"Not Found");
    }
    ExpectNothingLoaded(playback_);
    Send(u"GET", u"http://h/y");
    EXPECT_EQ(playback_.status(), 200);
}

TEST_F(PlaybackTest, AMissingOrEmptyResponseLeavesNothingLoaded) {
    settings_.Folder().Write("KIVOCommon_tests_000001_req_GET_x.txt", "GET\nhttp://h/x\n\n");
    Send(u"GET", u"http://h/x");
    ExpectNothingLoaded(playback_);

    Record(2, "GET", "x", "GET\nhttp://h/x\n\n", "HTTP/1.1 200 OK\n\n");
    Send(u"GET", u"http://h/x");
    ExpectNothingLoaded(playback_);
}

TEST_F(PlaybackTest, RequestHeadersAreFoundInAnyCase) {
    playback_.setRequestHeader(u"SOAPAction", u"http://schemas.example.com/soap/GetListItems");
    playback_.setRequestHeader(u"Accept", u"first");
    playback_.setRequestHeader(u"accept", u"second");
    EXPECT_EQ(CStdStr(playback_.getRequestHeader(u"soapaction")),
              u"http://schemas.example.com/soap/GetListItems");
    EXPECT_EQ(CStdStr(playback_.getRequestHeader(u"ACCEPT")), u"first");
    EXPECT_TRUE(!playback_.getRequestHeader(u"Missing"));

    // The SOAP action names the files and must match the recording.
    Record(1, "POST", "GetListItems", "POST\nhttp://h/Lists.asmx\nGetListItems\n\n",
           "HTTP/1.1 200 OK\nA: b\n\n");
    Send(u"POST", u"http://h/Lists.asmx");
    EXPECT_EQ(playback_.status(), 200);
}

TEST_F(PlaybackTest, AnActionEndingInASlashIsKeptWhole) {
    playback_.setRequestHeader(u"soapAction", u"urn:x/");
    EXPECT_EQ(playback_.CurrentRequest().soapAction, u"urn:x/");
    playback_.setRequestHeader(u"SOAPAction", u"urn:a/b");
    EXPECT_EQ(playback_.CurrentRequest().soapAction, u"b");
}

}  // namespace
