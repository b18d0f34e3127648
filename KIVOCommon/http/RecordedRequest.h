#pragma once
// The identity of a recorded request, as its request file holds it.

#include "CorvaneCommon/CStdStr.h"

namespace LSHttpRequestMocks {

struct RecordedRequest {
    CStdStr method;
    CStdStr url;
    CStdStr soapAction;
};

// Fills `request` with the first three words of the request file at `path` (a missing word
// leaves its field empty). A file that cannot be read throws its errno as a bare int; invalid
// UTF-8 throws std::range_error.
void ReadRecordedRequest(const CStdStr& path, RecordedRequest& request);

// Same method and SOAP action (exactly) and the same url; for a GET the urls are compared
// without their queries.
bool RequestMatches(const RecordedRequest& current, const RecordedRequest& recorded);

}  // namespace LSHttpRequestMocks
