// Recording files and the playback request. The input is a request file (up to and including
// its first empty line) followed by a response file.
//
// The request file reads as up to three words (invalid UTF-8 is refused with std::range_error),
// which write back to a file that reads as the same words. The response file reads as a reply,
// a recorded HTTP error (thrown as LSHttpError), or fails cleanly: E_FAIL for a head of another
// form, E_INVALIDARG for an error without its tab, std::range_error for a head that is not
// UTF-8. A reply writes back (secrets redacted) to a file that reads as the same reply, an
// error to a file that throws the same error. Replayed through LSHttpRequestPlayback, the pair
// is refused with E_FAIL unless the request matches, and otherwise gives what the response file
// reads as: the same failure, or a reply that every getter shows as it was read.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "KIVOCommon/http/LSHttpRequestPlayback.h"
#include "KIVOCommon/http/LSResponseFake.h"
#include "KIVOCommon/http/LogRedaction.h"
#include "KIVOCommon/http/RecordedRequest.h"
#include "KIVOCommon/http/RecordingFiles.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/FuzzText.h"
#include "platform/com/ComError.h"
#include "platform/com/IStream.h"
#include "platform/text/CodePage.h"

namespace {

using namespace LSHttpRequestMocks;
using fuzzsupport::Completes;
using fuzzsupport::Printable;

std::string Shown(const CStdStr& text) {
    return Printable(std::u16string_view(text));
}

std::string BodyBytes(const _variant_t& body) {
    if (body.vt != (VT_ARRAY | VT_UI1)) {
        return {};
    }
    return {static_cast<const char*>(body.parray->pvData), body.parray->rgsabound[0].cElements};
}

// What reading a response file came to.
struct Outcome {
    enum class Kind { Reply, HttpError, Hresult, NotUtf8 } kind = Kind::Reply;
    LSResponseFake reply;
    std::optional<LSHttpError> error;
    HRESULT hr = S_OK;

    std::string Describe() const {
        switch (kind) {
            case Kind::Reply:
                return "a reply of status " + std::to_string(reply.status);
            case Kind::HttpError:
                return "the HTTP error " + std::to_string(error->status) + " " +
                       Shown(error->message);
            case Kind::Hresult:
                return "the HRESULT " + std::to_string(hr);
            case Kind::NotUtf8:
                return "std::range_error";
        }
        return {};
    }
};

// Runs a read of a response file (directly or through a playback send) and says how it ended.
template <class Read>
Outcome ReadOutcome(const char* what, Read read) {
    Outcome outcome;
    try {
        read(outcome.reply);
    } catch (const LSHttpError& error) {
        outcome.kind = Outcome::Kind::HttpError;
        outcome.error = error;
    } catch (const HRESULT hr) {
        outcome.kind = Outcome::Kind::Hresult;
        outcome.hr = hr;
    } catch (const std::range_error&) {
        outcome.kind = Outcome::Kind::NotUtf8;
    } catch (const std::exception& e) {
        LS_FUZZ_CHECK(false, std::string(what) + " threw " + e.what());
    } catch (...) {
        LS_FUZZ_CHECK(false, std::string(what) + " threw something else");
    }
    return outcome;
}

std::string ReplyText(const LSResponseFake& reply) {
    std::string text = std::to_string(reply.status) + " " + Shown(reply.statusText) + "\n";
    for (const auto& [name, value] : reply.headers) {
        text += Shown(name) + ": " + Shown(value) + "\n";
    }
    return text + "body " + Printable(BodyBytes(reply.body));
}

void CheckRequestFile(std::string_view bytes, RecordedRequest& recorded, bool& read) {
    const std::string path = fuzzsupport::FuzzFile("request.txt");
    fuzzsupport::ReplaceFile(path, bytes);
    read = Completes<std::range_error>("ReadRecordedRequest",
                                       [&] { ReadRecordedRequest(CStdStr(path), recorded); });
    std::u16string unused;
    LS_FUZZ_CHECK(read == platform::TryUtf8ToUtf16(bytes, unused),
                  "a request file read or refused wrongly: " + Printable(bytes));
    if (!read) {
        return;
    }
    const std::string again = fuzzsupport::FuzzFile("request-again.txt");
    WriteRequestFile(CStdStr(again), recorded);
    RecordedRequest reread;
    Completes<>("ReadRecordedRequest of a written file",
                [&] { ReadRecordedRequest(CStdStr(again), reread); });
    LS_FUZZ_CHECK(reread.method == recorded.method && reread.url == recorded.url &&
                      reread.soapAction == recorded.soapAction,
                  "the request " + Shown(recorded.method) + " " + Shown(recorded.url) + " " +
                      Shown(recorded.soapAction) + " reads back otherwise");
}

HeaderList Redacted(HeaderList headers) {
    for (auto& [name, value] : headers) {
        if (IsSensitiveHeaderName(name)) {
            value = kRedactedHeaderValue;
        }
    }
    return headers;
}

// Writes what was read back to a file and checks that it reads the same.
void CheckWrittenBack(const Outcome& read) {
    const CStdStr path(fuzzsupport::FuzzFile("response-again.txt"));
    if (read.kind == Outcome::Kind::Reply && read.reply.IsLoaded()) {
        WriteResponseFile(path, read.reply);
        const Outcome again =
            ReadOutcome("reading a written response file",
                        [&](LSResponseFake& r) { LSResponseFake::ReadFromFile(path, r); });
        LSResponseFake expected;
        expected.status = read.reply.status;
        expected.statusText = read.reply.statusText;
        expected.headers = Redacted(read.reply.headers);
        expected.body = read.reply.body;
        LS_FUZZ_CHECK(
            again.kind == Outcome::Kind::Reply && ReplyText(again.reply) == ReplyText(expected),
            "the reply\n" + ReplyText(expected) + "\nreads back as " + again.Describe() + "\n" +
                ReplyText(again.reply));
    }
    // An error's text goes through "%s", which ends it at a NUL.
    if (read.kind == Outcome::Kind::HttpError && read.error->message.find(u'\0') == CStdStr::npos) {
        WriteErrorFile(path, *read.error);
        const Outcome again = ReadOutcome("reading a written error file", [&](LSResponseFake& r) {
            LSResponseFake::ReadFromFile(path, r);
        });
        LS_FUZZ_CHECK(again.kind == Outcome::Kind::HttpError &&
                          again.error->status == read.error->status &&
                          again.error->message == read.error->message,
                      read.Describe() + " reads back as " + again.Describe());
    }
}

Outcome CheckResponseFile(std::string_view bytes) {
    const CStdStr path(fuzzsupport::FuzzFile("response.txt"));
    fuzzsupport::ReplaceFile(platform::Utf16ToUtf8(path), bytes);
    const Outcome read = ReadOutcome("LSResponseFake::ReadFromFile", [&](LSResponseFake& r) {
        LSResponseFake::ReadFromFile(path, r);
    });
    LS_FUZZ_CHECK(
        read.kind != Outcome::Kind::Hresult || read.hr == E_FAIL || read.hr == E_INVALIDARG,
        "a response file fails with " + read.Describe());
    CheckWrittenBack(read);
    return read;
}

bool IsPlainWord(const CStdStr& text) {
    return !text.empty() &&
           text.find_first_not_of(
               u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") == CStdStr::npos;
}

// Every getter of a loaded reply against the reply read from the file directly.
void CheckGetters(LSHttpRequestPlayback& playback, const LSResponseFake& read) {
    Completes<>("the playback's getters", [&] {
        LS_FUZZ_CHECK(playback.status() == read.status, "status");
        LS_FUZZ_CHECK(CStdStr(playback.statusText()) == read.statusText, "statusText");
        LS_FUZZ_CHECK(CStdStr(playback.getAllResponseHeaders()) == HeadersToText(read.headers),
                      "getAllResponseHeaders");
        for (const auto& header : read.headers) {
            // The first header of that name answers.
            const CStdStr& name = header.first;
            const auto first = std::find_if(
                read.headers.begin(), read.headers.end(),
                [&name](const auto& other) { return other.first.Equals(name.c_str()); });
            LS_FUZZ_CHECK(CStdStr(playback.getResponseHeader(name.c_str())) == first->second,
                          "getResponseHeader(" + Shown(name) + ")");
        }
        const std::string body = BodyBytes(read.body);
        LS_FUZZ_CHECK(BodyBytes(playback.responseBody()) == body, "responseBody");
        const _variant_t stream = playback.responseStream();
        std::string streamed;
        if (stream.vt == VT_UNKNOWN) {
            char buffer[4096];
            ULONG count = 0;
            while (SUCCEEDED(IStreamPtr(stream.punkVal)->Read(buffer, sizeof buffer, &count)) &&
                   count > 0) {
                streamed.append(buffer, count);
            }
        }
        LS_FUZZ_CHECK(streamed == body, "responseStream");
    });
    // The body's text, which the playback passes through a CStdStr (ending it at a NUL); a
    // body that is not UTF-8 is refused.
    std::u16string text;
    std::u16string decoded;
    const bool utf8 = platform::TryUtf8ToUtf16(BodyBytes(read.body), decoded);
    LS_FUZZ_CHECK(Completes<std::range_error>(
                      "responseText", [&] { text = CStdStr(playback.responseText()); }) == utf8 &&
                      (!utf8 || fuzzsupport::UpToNul(text) == fuzzsupport::UpToNul(decoded)),
                  "responseText");
    if (utf8) {
        Completes<_com_error>("responseXML", [&] {
            if (IDispatch* document = playback.responseXML()) {
                document->Release();
            }
        });
    }
}

void CheckPlayback(const RecordedRequest& recorded, std::string_view requestBytes,
                   std::string_view responseBytes, const Outcome& read) {
    // The method names the files as it is.
    if (!IsPlainWord(recorded.method)) {
        return;
    }
    LSHttpRequestPlayback playback;
    playback.SetRecordingName(u"");
    playback.open(_bstr_t(recorded.method.c_str()), _bstr_t(recorded.url.c_str()), _variant_t(true),
                  _variant_t(u""), _variant_t(u""));
    if (!recorded.soapAction.empty()) {
        playback.setRequestHeader(u"SOAPAction", _bstr_t(recorded.soapAction.c_str()));
    }
    RequestSequenceNumber = 1;
    const auto [requestFile, responseFile] = playback.GetRecordingFileNames();
    RequestSequenceNumber = 0;
    // A long url piece or SOAP action makes a name that no file can have.
    if (std::filesystem::path(platform::Utf16ToUtf8(responseFile)).filename().string().size() >
        NAME_MAX) {
        return;
    }
    fuzzsupport::ReplaceFile(platform::Utf16ToUtf8(requestFile), requestBytes);
    fuzzsupport::ReplaceFile(platform::Utf16ToUtf8(responseFile), responseBytes);

    const Outcome sent = ReadOutcome("the playback's send", [&](LSResponseFake&) {
        playback.PerformAsyncVariantSend(recorded.url, _variant_t(), nullptr, false, false);
    });
    if (!RequestMatches(playback.CurrentRequest(), recorded)) {
        LS_FUZZ_CHECK(sent.kind == Outcome::Kind::Hresult && sent.hr == E_FAIL,
                      "a request that does not match was replayed: " + sent.Describe());
        return;
    }
    LS_FUZZ_CHECK(
        sent.kind == read.kind && sent.hr == read.hr &&
            (sent.kind != Outcome::Kind::HttpError || (sent.error->status == read.error->status &&
                                                       sent.error->message == read.error->message)),
        "the playback gives " + sent.Describe() + " where the file reads as " + read.Describe());
    if (sent.kind == Outcome::Kind::Reply && read.reply.IsLoaded()) {
        CheckGetters(playback, read.reply);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseFuzzRegistry();
    const std::string folder = fuzzsupport::FuzzFile("recordings");
    fuzzsupport::WriteUserRegistryFile(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n"
        "\"Mock.ILSHttpRequest.BaseRecordingDirectory\"=\"" +
        folder + "\"\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t blank = bytes.find("\n\n");
    const std::size_t split = blank == std::string_view::npos ? bytes.size() : blank + 2;
    const std::string_view requestBytes = bytes.substr(0, split);
    const std::string_view responseBytes = bytes.substr(split);

    RecordedRequest recorded;
    bool requestRead = false;
    CheckRequestFile(requestBytes, recorded, requestRead);
    const Outcome read = CheckResponseFile(responseBytes);
    if (requestRead) {
        CheckPlayback(recorded, requestBytes, responseBytes, read);
    }
    return 0;
}
