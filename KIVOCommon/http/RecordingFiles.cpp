/*
 * Writes recordings of HTTP exchanges: a request file, a response file (status line, headers with
 * secret values redacted, blank line, raw body) or an error file. File names join a cached prefix,
 * the shared RequestSequenceNumber, the method and a key taken from the SOAP action or the url's
 * last segment, so a request and its response differ only in "req" and "res". Failures throw a
 * bare HRESULT. A file opened by WriteBytesToNewFile must be closed with CloseRecordingFile so
 * that errors at close are caught.
 */
#include "KIVOCommon/http/RecordingFiles.h"

#include <cwctype>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "KIVOCommon/http/LSResponseFake.h"
#include "KIVOCommon/http/LogRedaction.h"
#include "KIVOCommon/http/RecordedRequest.h"
#include "platform/com/ComError.h"
#include "platform/com/SafeArray.h"
#include "platform/system/FindFile.h"

namespace LSHttpRequestMocks {

namespace {

constexpr char16_t kBaseDirectorySetting[] = u"Mock.ILSHttpRequest.BaseRecordingDirectory";
// Stands in the error file where a response file has its status line.
constexpr char16_t kErrorMarkerLine[] = u"!!!HttpError!!!\n";
// The body writer's name as its error lines give it.
constexpr char kBodyWriter[] = "LSHttpRequestMocks::`anonymous-namespace'::WriteBodyToFile";

void AppendSeparator(CStdStr& path) {
    if (path.empty() || path.back() != u'/') {
        path += u'/';
    }
}

[[noreturn]] void FailWriting(const CStdStr& path) {
    LS_LOG_ERROR << "Failed writing to file " << path;
    throw E_FAIL;
}

void LogUnexpected(HRESULT hr) {
    LS_LOG_ERROR << kBodyWriter << "Unexpected return: " << LogHr(hr);
}

void CheckArrayCall(HRESULT hr) {
    if (FAILED(hr)) {
        LogUnexpected(hr);
        throw hr;
    }
}

void WriteByteArray(std::FILE* file, SAFEARRAY* array) {
    // The count comes from the first bound. The lower bound and the dimension are only logged, and
    // a wrong dimension is logged without stopping the write.
    const ULONG count = array != nullptr ? array->rgsabound[0].cElements : 0;
    LONG lowerBound = 0;
    SafeArrayGetLBound(array, 1, &lowerBound);
    LS_LOG_DIAG << "Download file, SafeArray dimension ->" << SafeArrayGetDim(array)
                << ", size of each element -> " << SafeArrayGetElemsize(array)
                << " Amount to write->" << count;
    LS_LOG_DIAG << "lBound = " << lowerBound << ", elementCount = " << count;
    if (SafeArrayGetDim(array) != 1) {
        LogUnexpected(E_FAIL);
    }
    void* data = nullptr;
    // Access locks the array; the short-write path unlocks it before throwing so the lock is not
    // left held.
    CheckArrayCall(SafeArrayAccessData(array, &data));
    const size_t written = std::fwrite(data, 1, count, file);
    if (written != count) {
        LS_LOG_ERROR << "Trying to write file from downloaded document only wrote " << written
                     << "< not >" << count;
        SafeArrayUnaccessData(array);
        throw E_FAIL;
    }
    CheckArrayCall(SafeArrayUnaccessData(array));
}

void WriteText(std::FILE* file, BSTR text) {
    if (SysStringLen(text) == 0) {
        return;
    }
    const std::string bytes = GetUtf8Converter().to_bytes(text);  // up to the first NUL
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (written != bytes.size()) {
        LS_LOG_ERROR << "Trying to write file only wrote " << written << "< not >" << bytes.size();
        throw E_FAIL;
    }
}

// Headers whose values are secrets: cookies and credentials.
HeaderList RedactSecrets(HeaderList headers) {
    // The headers are taken by value, so the response keeps its real values and only the written
    // copy is redacted.
    for (auto& [name, value] : headers) {
        if (IsSensitiveHeaderName(name)) {
            value = kRedactedHeaderValue;
        }
    }
    return headers;
}

void WriteTextFile(const CStdStr& path, const CStdStr& text) {
    // The file is closed at once, so a failure at close throws here.
    CloseRecordingFile(WriteUtf8TextToNewFile(path, text), path);
}

}  // namespace

void ReplaceNonAlphanumeric(char16_t replacement, std::u16string& text) {
    for (char16_t& unit : text) {
        // Each UTF-16 unit is tested on its own with iswalnum, whose answer follows the C locale
        // in effect.
        if (!std::iswalnum(static_cast<wint_t>(unit))) {
            unit = replacement;
        }
    }
}

const CStdStr& GetRecordingPrefix(const CStdStr& recordingName) {
    // The first call fixes the prefix; the recordingName of any later call is ignored.
    if (!RecordingPrefix.empty()) {
        return RecordingPrefix;
    }
    CStdStr prefix = LSSetting::GetInstance().GetUserString(kBaseDirectorySetting, u"recordings");
    CreateDirectoryW(prefix.c_str(), nullptr);  // an existing folder is fine
    if (!recordingName.empty()) {
        CStdStr folder = recordingName;
        ReplaceNonAlphanumeric(u'_', folder);
        AppendSeparator(prefix);
        prefix += folder;
        CreateDirectoryW(prefix.c_str(), nullptr);
    }
    AppendSeparator(prefix);
    // The module's file name ends the prefix, and the sequence, method and key are appended to it.
    prefix += GetOwnModuleFileName();
    RecordingPrefix = prefix;
    return RecordingPrefix;
}

CStdStr RecordingKey(const RecordedRequest& request) {
    CStdStr key;
    // A SOAP action wins over the url; other methods without one get an empty key.
    if (!request.soapAction.empty()) {
        key = request.soapAction;
    } else if (request.method.Equals(u"GET") || request.method.Equals(u"PUT")) {
        const size_t slash = request.url.rfind(u'/');
        if (slash != CStdStr::npos && slash + 1 < request.url.size()) {
            key = request.url.substr(slash + 1);
            key.erase(std::min(key.find(u'?'), key.size()));
        }
    }
    ReplaceNonAlphanumeric(u'_', key);
    return key;
}

std::pair<CStdStr, CStdStr> RecordingFileNames(const RecordedRequest& request,
                                               const CStdStr& recordingName) {
    const CStdStr& prefix = GetRecordingPrefix(recordingName);
    const CStdStr key = RecordingKey(request);
    // %06u pads the sequence number to six digits, so 42 becomes 000042.
    return {
        FormatString(u"%s_%06u_req_%s_%s.txt", prefix, RequestSequenceNumber, request.method, key),
        FormatString(u"%s_%06u_res_%s_%s.txt", prefix, RequestSequenceNumber, request.method, key)};
}

RecordingFile WriteBytesToNewFile(const CStdStr& path, const std::string& bytes) {
    // "wb" creates or truncates the file, which is returned open so a caller can append a body
    // before closing it.
    RecordingFile file(std::fopen(WideToAnsi(path).c_str(), "wb"));
    if (!file) {
        FailWriting(path);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        FailWriting(path);
    }
    return file;
}

RecordingFile WriteUtf8TextToNewFile(const CStdStr& path, const CStdStr& text) {
    return WriteBytesToNewFile(path, GetUtf8Converter().to_bytes(text));
}

void WriteBodyToFile(std::FILE* file, const _variant_t& body) {
    if (body.vt == (VT_ARRAY | VT_UI1)) {
        WriteByteArray(file, body.parray);
    } else if (body.vt == VT_BSTR) {
        WriteText(file, body.bstrVal);
    } else if (body.vt != VT_EMPTY) {
        // Other variant types are only logged, which leaves the file without a body.
        LogUnexpected(E_FAIL);
    }
}

void CloseRecordingFile(RecordingFile file, const CStdStr& path) {
    // release hands the FILE to fclose exactly once; a nonzero result reports a write or close
    // error.
    if (std::fclose(file.release()) != 0) {
        FailWriting(path);
    }
}

CStdStr HeadersToText(const HeaderList& headers) {
    CStdStr text;
    for (const auto& [name, value] : headers) {
        text += name;
        text += u": ";
        text += value;
        text += u'\n';
    }
    // The blank line ends the block, and ParseHeaderText stops there; an empty list gives just
    // "\n".
    text += u'\n';
    return text;
}

HeaderList ParseHeaderText(const CStdStr& text) {
    HeaderList headers;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(u'\n', start), text.size());
        CStdStr line = text.substr(start, end - start);
        while (!line.empty() && line.back() == u'\r') {
            line.pop_back();
        }
        // The first empty line ends the headers, so a body after it is never parsed.
        if (line.empty()) {
            break;
        }
        const size_t colon = line.find(u':');
        CStdStr value;
        if (colon != CStdStr::npos) {
            // Only one space after the colon is dropped: "A:b" and "A: b" both give "b", while "A:
            // b" gives " b". A line with no colon becomes a name with an empty value.
            value = line.substr(colon + (line.compare(colon, 2, u": ") == 0 ? 2 : 1));
            line.erase(colon);
        }
        headers.emplace_back(CStdStr(line.c_str()), CStdStr(value.c_str()));
        start = end + 1;
    }
    return headers;
}

void WriteRequestFile(const CStdStr& path, const RecordedRequest& request) {
    // One item per line and a closing blank line; ReadRecordedRequest reads them back as the first
    // three whitespace-separated words.
    CStdStr text = request.method + u"\n" + request.url + u"\n";
    if (!request.soapAction.empty()) {
        text += request.soapAction + u"\n";
    }
    WriteTextFile(path, text + u"\n");
}

void WriteResponseFile(const CStdStr& path, const LSResponseFake& response) {
    // Example: status 404 with the text "Not Found" starts the file with "HTTP/1.1 404 Not
    // Found\n".
    RecordingFile file = WriteUtf8TextToNewFile(
        path, FormatString(u"HTTP/1.1 %d ", response.status) + response.statusText + u"\n" +
                  HeadersToText(RedactSecrets(response.headers)));
    WriteBodyToFile(file.get(), response.body);
    CloseRecordingFile(std::move(file), path);
}

void WriteErrorFile(const CStdStr& path, const LSHttpError& error) {
    WriteTextFile(path, kErrorMarkerLine + error.ToString());
}

_bstr_t FullBstr(const CStdStr& text) {
    // Copying with an explicit length keeps embedded NULs that a copy from c_str would cut off.
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    // false attaches the new BSTR without another copy; the _bstr_t then owns it and frees it.
    return _bstr_t(copy, false);
}

}  // namespace LSHttpRequestMocks
