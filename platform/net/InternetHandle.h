#pragma once
// What every handle of the Internet API stand-in holds: its kind, its context, the status
// callback and options it inherited or was given, and where its requests go.

#include <atomic>
#include <optional>
#include <string>

#include "platform/net/UrlUserInfo.h"
#include "platform/net/WinInetTypes.h"
#include "platform/system/Handle.h"

namespace platform {

struct InternetOptions {
    bool decoding = false;
    DWORD sendTimeout = 0;  // milliseconds; 0 when not set
    DWORD receiveTimeout = 0;
};

// The target of a connection and what its requests send.
struct InternetEndpoint {
    std::string agent;  // UTF-8; empty: no User-Agent
    std::u16string host;
    INTERNET_PORT port = 0;  // 0: the scheme's default
    // Given to the connection (an empty user and password too); none: none of its own.
    std::optional<UrlCredentials> credentials;
};

class InternetHandle : public KernelObject {
public:
    enum class Kind { Session, Connection, Request };

    // A session (no parent), or a child that inherits `parent`'s callback and options.
    InternetHandle(Kind kind, const InternetHandle* parent, DWORD_PTR context,
                   InternetEndpoint endpoint);

    Kind HandleKind() const { return kind_; }
    const InternetEndpoint& Endpoint() const { return endpoint_; }
    InternetOptions& Options() { return options_; }
    const InternetOptions& Options() const { return options_; }
    INTERNET_STATUS_CALLBACK Callback() const { return callback_.load(); }
    // The callback it replaces.
    INTERNET_STATUS_CALLBACK SetCallback(INTERNET_STATUS_CALLBACK callback);

    // Sends a notice about `self` (this handle) when it has a context and a callback.
    void Notify(HINTERNET self, DWORD status, DWORD_PTR result, DWORD error) const;
    // Ends what the handle has running, before it is deleted.
    virtual void Close(HINTERNET) {}

private:
    const Kind kind_;
    const DWORD_PTR context_;
    const InternetEndpoint endpoint_;
    InternetOptions options_;
    std::atomic<INTERNET_STATUS_CALLBACK> callback_{nullptr};
};

}  // namespace platform
