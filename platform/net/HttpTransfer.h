#pragma once
// One HTTP/1.1 exchange over libcurl, run on the calling thread and cancellable from any
// other: the transfer core of the platform's HTTP objects.
//
// What every transfer does: no "Expect: 100-continue", no compression asked for, certificates
// checked, redirects followed only to http and https (at most 10, credentials never sent to
// another host) and never from https to http (ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR); a
// server's sign-in challenge answered with the request's user and password (when it has none,
// those of its URL's user-info, which libcurl never sees), or without any a Negotiate challenge
// with the signed-on user's Kerberos ticket (GSS-API); proxies
// taken from the environment but never used for loopback addresses, and two time-outs
// (connect, and inactivity: no byte moving either way) with process-wide values.

#include <atomic>
#include <memory>
#include <string>

#include "platform/WinTypes.h"
#include "platform/net/HttpRequestSpec.h"
#include "platform/net/HttpTransferSink.h"

namespace platform {

struct HttpTimeouts {
    DWORD connectMilliseconds;
    DWORD inactivityMilliseconds;
};

class HttpTransfer {
public:
    // Defaults: 60 s to connect, one hour of inactivity.
    static HttpTimeouts Timeouts();
    // Applies to transfers started afterwards.
    static void SetTimeouts(const HttpTimeouts& timeouts);
    // The certificate authorities that transfers started afterwards trust: the system's
    // store, or the PEM bundle file `path` in its place (empty: the system's again).
    static void SetCertificateAuthorities(std::string path);

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Sends `request` and hands the reply to `sink`. 0 when a reply came, whatever its
    // status; otherwise the transfer error number (ERROR_INTERNET_*, ERROR_HTTP_*),
    // ERROR_INTERNET_OPERATION_CANCELLED after Cancel, and ERROR_READ_FAULT when a streamed
    // body cannot be rewound or read or ends before its size. A streamed body is read on the
    // calling thread, from its first byte. Once per object.
    DWORD Run(const HttpRequestSpec& request, HttpTransferSink& sink);
    // The same with the transfer's own time-outs in place of the process-wide ones.
    DWORD Run(const HttpRequestSpec& request, HttpTransferSink& sink, const HttpTimeouts& timeouts);
    // From any thread: ends a running Run promptly, during a name resolution too (or makes the
    // next one end at once).
    void Cancel();

private:
    struct Handles;

    std::unique_ptr<Handles> handles_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace platform
