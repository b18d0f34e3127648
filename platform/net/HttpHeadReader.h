#pragma once
// Reads the head lines of HTTP/1.1 replies as a transfer receives them and hands each reply's
// status, headers and end to a sink: the status line as "HTTP/x.y", blanks, a three-digit
// code, blanks and the reason; header lines as "name: value" with the value's outer blanks
// trimmed. An obsolete fold (a line that starts with a blank) joins the header before it with
// one blank; a fold with no header before it, a line without a colon and a name that is no
// token are dropped. Lines after a final head (a chunked body's trailers) are dropped up to the
// next status line (a reply to the same request sent again, as sign-in does).
//
// A sign-in challenge (401, 407) that the transfer answers by itself is no final head: its end
// is held back until it is known. The transfer's next status line makes it interim; its body
// (a challenge that is answered has none: the transfer skips it) or the transfer's end without
// another reply make it final (Settle).

#include <string>
#include <string_view>

#include "platform/net/HttpTransferSink.h"

namespace platform {

class HttpHeadReader {
public:
    explicit HttpHeadReader(HttpTransferSink& sink) : sink_(sink) {}

    // One line as received, with or without its line ending; an empty line ends a head.
    void OnLine(std::string_view line);
    // The reply's body begins, or the transfer ends: a challenge whose end is held back is
    // the final head.
    void Settle();
    // The status of the latest reply head, 0 before the first.
    long Status() const { return status_; }
    // True when the latest complete head is a redirect that the transfer follows.
    bool Redirecting() const { return redirecting_; }
    // The Location header of the latest head, empty when none.
    const std::string& Location() const { return location_; }

private:
    void OnStatusLine(std::string_view line);
    void OnHeaderLine(std::string_view line);
    // Hands the header held back for folds to the sink.
    void Flush();

    HttpTransferSink& sink_;
    long status_ = 0;
    bool hasLocation_ = false;
    std::string location_;
    bool redirecting_ = false;
    bool afterFinalHead_ = false;
    bool challengeHeld_ = false;  // a challenge's end not yet handed on
    bool holding_ = false;
    std::string name_;
    std::string value_;
};

}  // namespace platform
