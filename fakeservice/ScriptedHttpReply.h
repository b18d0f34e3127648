#pragma once
// How the loopback server answers one request.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakeservice {

struct ScriptedHttpReply {
    enum class Ending {
        Complete,           // the whole reply
        CloseMidBody,       // the head and half the body, then the connection closes
        CloseWithoutReply,  // the connection closes without a byte sent
        Reset,              // the connection is reset without a byte sent
        NoReply,            // nothing is sent; the connection stays open until the client
                            // leaves or the server stops
        StallMidBody,       // the head and half the body, then nothing more until the client
                            // leaves or the server stops
    };

    int status = 200;
    std::string reason = "OK";  // may be empty: "HTTP/1.1 200 " then
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    // Sent as Content-Length in place of the body's real size.
    std::optional<size_t> contentLength{};
    // When set: in place of `body`, a body of this many bytes made while it is sent
    // (StreamedBodyByte), so that its size costs no memory.
    std::optional<std::uint64_t> streamedBodySize{};
    // No Content-Length: the body ends when the server closes the connection.
    bool omitContentLength = false;
    // Waited before anything is sent.
    std::chrono::milliseconds delay{0};
    Ending ending = Ending::Complete;
    // When not empty: sent exactly, in place of status line, headers and body.
    std::string raw{};
    // Close the connection after this reply (also when the request asked for it).
    bool close = false;
};

// The byte at `offset` of a streamed body.
inline char StreamedBodyByte(std::uint64_t offset) {
    return static_cast<char>(offset % 251);
}

// The first `size` bytes of a streamed body.
inline std::string StreamedBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = StreamedBodyByte(i);
    }
    return body;
}

}  // namespace fakeservice
