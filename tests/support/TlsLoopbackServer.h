#pragma once
// HTTPS in front of a LoopbackHttpServer, for tests: listens on 127.0.0.1 (an ephemeral
// port), completes a TLS handshake with the server certificate of TestCertificates, and
// relays the decrypted bytes both ways to the plain server, which records and answers as
// usual. A client that refuses the certificate leaves no request there. The destructor stops
// every connection and waits for its threads.

#include <openssl/ssl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakeservice/LoopbackHttpServer.h"
#include "tests/support/TestCertificates.h"

namespace testsupport {

class TlsLoopbackServer {
public:
    TlsLoopbackServer(const fakeservice::LoopbackHttpServer& backend,
                      const TestCertificates& certificates);
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    unsigned short Port() const { return port_; }
    // "https://<host>:<port>" followed by `target`; the certificate names only "localhost".
    std::string Url(std::string_view target = "/", std::string_view host = "localhost") const;
    // Handshakes completed so far.
    int Handshakes() const { return handshakes_.load(); }

private:
    void Accept();
    void Relay(int socket);

    struct ContextFree {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };

    unsigned short backendPort_;
    std::unique_ptr<SSL_CTX, ContextFree> context_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
};

}  // namespace testsupport
