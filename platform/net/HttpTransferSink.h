#pragma once
// What an HTTP transfer delivers while it runs, on the thread that runs it.

#include <string_view>

namespace platform {

class HttpTransferSink {
public:
    // A response begins (an interim one, a redirect that is followed, or the final one); the
    // headers that follow belong to it.
    virtual void OnStatus(long status, std::string_view reason) = 0;
    virtual void OnHeader(std::string_view name, std::string_view value) = 0;
    // The headers of the response that OnStatus began are complete. `final` is false for an
    // interim response, a redirect that will be followed and a sign-in challenge that the
    // transfer answers. A challenge's end is told once that is known: with the next status
    // line, before its body or at the transfer's end.
    virtual void OnHeadersEnd(bool final) = 0;
    // Bytes of the final response's body; false stops the transfer as cancelled.
    virtual bool OnBody(std::string_view bytes) = 0;

protected:
    ~HttpTransferSink() = default;
};

}  // namespace platform
