#pragma once
// The files in which a test host records HTTP exchanges and from which it replays them: a
// request file (method, url, SOAP action) and a response file (status line, headers, body, or
// a recorded HTTP error) per send, paired by a process-wide sequence number. Texts are UTF-8
// without byte-order mark, lines end with LF, bodies are raw bytes.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "platform/WinTypes.h"
#include "platform/com/Variant.h"

namespace LSHttpRequestMocks {

class LSResponseFake;
struct RecordedRequest;

using HeaderList = std::vector<std::pair<CStdStr, CStdStr>>;

// Incremented by every recorded or replayed send before it names its files; never reset.
inline DWORD RequestSequenceNumber = 0;
// Path prefix of every recording file; empty until the next send computes it.
inline CStdStr RecordingPrefix;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using RecordingFile = std::unique_ptr<std::FILE, FileCloser>;

// Every character of `text` that is not a letter or digit becomes `replacement`.
void ReplaceNonAlphanumeric(char16_t replacement, std::u16string& text);

// The prefix of the recording files: the "Mock.ILSHttpRequest.BaseRecordingDirectory" folder
// (default "recordings"), the sub-folder of the sanitised recording name when there is one
// (both made when missing), then this module's file name. Kept in RecordingPrefix.
const CStdStr& GetRecordingPrefix(const CStdStr& recordingName);
// The request's part of the file names: its SOAP action, else for GET and PUT the url's last
// path piece without query, else empty; letters and digits only ('_' for the others).
CStdStr RecordingKey(const RecordedRequest& request);
// (request file, response file) for the current sequence number.
std::pair<CStdStr, CStdStr> RecordingFileNames(const RecordedRequest& request,
                                               const CStdStr& recordingName);

// A new file (replacing one of the same name) holding `bytes`, left open for more writing.
// Throws E_FAIL bare when it cannot be made or written.
RecordingFile WriteBytesToNewFile(const CStdStr& path, const std::string& bytes);
// The same with `text` in UTF-8.
RecordingFile WriteUtf8TextToNewFile(const CStdStr& path, const CStdStr& text);
// Appends a body: the bytes of a VT_ARRAY | VT_UI1, the UTF-8 of a VT_BSTR up to its first
// NUL; nothing for VT_EMPTY or another type (logged). Short writes throw E_FAIL bare.
void WriteBodyToFile(std::FILE* file, const _variant_t& body);
// Closes the file; a failure to flush it throws E_FAIL bare.
void CloseRecordingFile(RecordingFile file, const CStdStr& path);

// "name: value" LF per header, then one more LF.
CStdStr HeadersToText(const HeaderList& headers);
// Header lines up to the first blank one; CRs at line ends dropped, one space after ':' too.
HeaderList ParseHeaderText(const CStdStr& text);

// The request file: method, url, the SOAP action when there is one, an empty line.
void WriteRequestFile(const CStdStr& path, const RecordedRequest& request);
// The response file of a completed reply. Cookies and credentials among the headers are
// written as "[redacted]".
void WriteResponseFile(const CStdStr& path, const LSResponseFake& response);
// The response file of a send that failed with `error` (status and message only).
void WriteErrorFile(const CStdStr& path, const LSHttpError& error);

// A _bstr_t of the whole text; throws _com_error(E_OUTOFMEMORY).
_bstr_t FullBstr(const CStdStr& text);

}  // namespace LSHttpRequestMocks
