/*
 * Reads a response file back into an LSResponseFake. The file is split at the first blank line
 * into a UTF-8 head and a raw byte body. The head's first characters choose the form: a status
 * line with headers and body; an error marker followed by a serialised LSHttpError, which is
 * thrown; or anything else, which is logged and rejected.
 */
#include "KIVOCommon/http/LSResponseFake.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "platform/com/ComError.h"
#include "platform/com/SafeArray.h"

namespace LSHttpRequestMocks {

namespace {

constexpr char16_t kStatusLineStart[] = u"HTTP/1.1 ";
constexpr char16_t kErrorMarker[] = u"!!!HttpError!!!";

bool StartsWith(const CStdStr& text, std::u16string_view start) {
    return std::u16string_view(text).substr(0, start.size()) == start;
}

// A new zero-based byte array holding `bytes`, as VT_ARRAY | VT_UI1.
_variant_t ByteArrayOf(std::string_view bytes) {
    // An array holds at most ULONG elements; a larger body would not fit its copy.
    if (bytes.size() > std::numeric_limits<ULONG>::max()) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    // The false attaches the filled VARIANT without copying it, so the returned value owns the
    // array.
    return _variant_t(value, false);
}

// "HTTP/1.1 <status> <text>": the first word skipped, the status read as a decimal number
// after white space, the rest of the line without its leading spaces as the text.
void ReadStatusLine(const CStdStr& line, LSResponseFake& response) {
    // Example: "HTTP/1.1 404 Not Found" skips the leading white space (none), the word "HTTP/1.1"
    // and one space, reads 404, and keeps "Not Found". Any first word is skipped the same way.
    size_t at = 0;
    const auto skip = [&](bool whiteSpace) {
        while (at < line.size() && CStdStr::IsWhiteSpace(line[at]) == whiteSpace) {
            ++at;
        }
    };
    skip(true);
    skip(false);
    skip(true);
    bool negative = false;
    if (at < line.size() && (line[at] == u'-' || line[at] == u'+')) {
        negative = line[at++] == u'-';
    }
    long long status = 0;
    const size_t digitsStart = at;
    // The loop stops once the value passes INT32_MAX, so at most one digit too many is read. For
    // example, "99999999999" reaches 9999999999 after ten digits, and the line is then ignored.
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9' && status <= INT32_MAX) {
        status = status * 10 + (line[at++] - u'0');
    }
    if (at == digitsStart || status > INT32_MAX) {
        return;  // no readable number: status 0 and no text
    }
    response.status = static_cast<LONG>(negative ? -status : status);
    response.statusText = line.substr(at);
    response.statusText.TrimLeft(u' ');
}

void ReadReply(const CStdStr& head, std::string_view body, LSResponseFake& response) {
    const size_t lineEnd = head.find(u'\n');
    // With no newline, the whole head is the status line and the headers stay empty, so IsLoaded
    // reports false.
    ReadStatusLine(head.substr(0, lineEnd), response);
    if (lineEnd != CStdStr::npos) {
        response.headers = ParseHeaderText(head.substr(lineEnd + 1));
    }
    if (!body.empty()) {
        response.body = ByteArrayOf(body);
    }
}

[[noreturn]] void ThrowRecordedError(const CStdStr& head) {
    // Skips the marker and the one character after it. The marker has 15 characters, so the error
    // text starts at index 16, or is empty when the head is shorter.
    const size_t markerLine = std::u16string_view(kErrorMarker).size() + 1;
    const CStdStr rest = head.substr(std::min(markerLine, head.size()));
    LSHttpError error = LSHttpError::FromString(rest);
    LS_LOG_DIAG << "Loaded http error, throwing " << rest;
    throw error;
}

[[noreturn]] void RejectHead(const CStdStr& head) {
    LS_LOG_ERROR << "Unexpected text header in recording";
    LogLongText(head.c_str(), __FILE__, __LINE__,
                [](const char* piece, const char* file, int line) {
                    if (LSDiag::ErrorLoggingEnabled) {
                        RedactedLogLine(file, line, google::GLOG_ERROR).stream() << piece;
                    }
                });
    throw E_FAIL;
}

}  // namespace

void LSResponseFake::ReadFromFile(const CStdStr& path, LSResponseFake& response) {
    // Cleared first, so an unreadable file leaves a reply that IsLoaded reports as not loaded.
    response.headers.clear();
    response.status = 0;
    response.statusText.clear();
    response.body.Clear();

    std::vector<BYTE> bytes;
    try {
        bytes = LSFileSystem::ReadBinaryFile(path);
    } catch (...) {
        LS_LOG_ERROR << "Failed to read binary file " << path;
        return;
    }
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The head runs through the first "\n\n", both newlines included. Example: "HTTP/1.1 200
    // OK\nA: b\n\nxyz" gives that head and the body "xyz". With no blank line, the whole file is
    // head and the body is empty.
    const size_t blank = all.find("\n\n");
    const size_t headSize = blank == std::string_view::npos ? all.size() : blank + 2;
    const CStdStr head = GetUtf8Converter().from_bytes(all.substr(0, headSize));

    if (StartsWith(head, kStatusLineStart)) {
        ReadReply(head, all.substr(headSize), response);
    } else if (StartsWith(head, kErrorMarker)) {
        ThrowRecordedError(head);
    } else {
        RejectHead(head);
    }
}

}  // namespace LSHttpRequestMocks
