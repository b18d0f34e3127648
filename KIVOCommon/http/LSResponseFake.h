#pragma once
// A recorded reply: status, status text, headers and body, as a response file holds it.

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/RecordingFiles.h"
#include "platform/WinTypes.h"
#include "platform/com/Variant.h"

namespace LSHttpRequestMocks {

class LSResponseFake {
public:
    // Empties `response`, then fills it from the response file at `path`. A file that cannot
    // be read leaves it empty (logged, not thrown). An error file throws the recorded
    // LSHttpError; a file of another form throws E_FAIL bare; invalid UTF-8 in the head
    // throws std::range_error.
    static void ReadFromFile(const CStdStr& path, LSResponseFake& response);

    // A reply counts as loaded when it has headers.
    bool IsLoaded() const { return !headers.empty(); }

    LONG status = 0;
    CStdStr statusText;
    HeaderList headers;
    // VT_EMPTY, or a zero-based VT_ARRAY | VT_UI1.
    _variant_t body;
};

}  // namespace LSHttpRequestMocks
