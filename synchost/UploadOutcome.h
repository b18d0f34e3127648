#pragma once
// What a document's upload came to, read one way wherever the host decides on one: what
// depends on an upload (a new file's sending mark, a moved folder, the revision sent) is let
// go only on an answer that proves what happened.

#include "platform/WinTypes.h"
#include "synchost/HostPropertyMap.h"

namespace synchost {

enum class UploadOutcome {
    Made,        // the record or revision is made with what went up
    Refused,     // proven not made: the service refused it before making anything, or the
                 // filter refused it before sending (its name taken)
    Gone,        // the filter refused it before sending: the record to revise is gone
    Conflict,    // the filter refused it: the record holds another revision than the copy's
    Unanswered,  // anything else: the service may have made it (its own 5xx errors too)
};

// The outcome of an upload that answered `hr`, from the marks the filter left on `map`. The
// marks must be cleared before the upload goes (ClearUploadMarks).
UploadOutcome UploadOutcomeOf(HRESULT hr, const HostPropertyMap& map);

// Clears the marks an earlier upload left on `map`, so that they are not read for the next.
void ClearUploadMarks(HostPropertyMap& map);

}  // namespace synchost
