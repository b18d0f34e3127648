#pragma once
// How the loopback server answers one request.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ScriptedHttpReply {
    enum class Ending {
        Complete,           // the whole reply
        CloseMidBody,       // the head and half the body, then the connection closes
        CloseWithoutReply,  // the connection closes without a byte sent
        Reset,              // the connection is reset without a byte sent
        NoReply,            // nothing is sent; the connection stays open until the client
                            // leaves or the server stops
    };

    int status = 200;
    std::string reason = "OK";  // may be empty: "HTTP/1.1 200 " then
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sent as Content-Length in place of the body's real size.
    std::optional<size_t> contentLength;
    // Waited before anything is sent.
    std::chrono::milliseconds delay{0};
    Ending ending = Ending::Complete;
    // When not empty: sent exactly, in place of status line, headers and body.
    std::string raw;
    // Close the connection after this reply (also when the request asked for it).
    bool close = false;
};

}  // namespace testsupport
