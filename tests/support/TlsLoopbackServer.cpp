/*
 * Puts TLS in front of the loopback HTTP server. The constructor loads the certificate and key,
 * binds an ephemeral loopback port and starts an accept thread. Each accepted socket gets its own
 * thread running Relay, which completes the handshake, opens a plain connection to the backend
 * port and copies bytes both ways until either side closes. Every blocking call returns within
 * kPollMilliseconds through poll timeouts or socket timeouts, so each thread notices stopping_.
 * The destructor sets stopping_, joins the acceptor and then the connection threads, and closes
 * the listener.
 */
#include "tests/support/TlsLoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {
namespace {

// How often blocked calls look whether the server stops.
constexpr int kPollMilliseconds = 100;

// A zeroed sin_port lets bind choose the port, written back through `port`; the backlog is 16.
int Listen(unsigned short& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("tls server: cannot listen");
    }
    port = ntohs(address.sin_port);
    return listener;
}

int ConnectTo(unsigned short port) {
    const int plain = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // Returns -1 when connect fails, or the negative socket result when socket fails.
    if (plain >= 0 && connect(plain, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(plain);
        return -1;
    }
    return plain;
}

// Reads and writes on the socket give up after a while, so the loops can look at the stop.
void SetTimeouts(int socket) {
    // 100 ms becomes timeval {0 s, 100000 µs}.
    timeval timeout{0, kPollMilliseconds * 1000};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool Retryable(SSL* ssl, int result) {
    const int error = SSL_get_error(ssl, result);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
}

bool SendPlain(int socket, const char* data, size_t size, const std::atomic<bool>& stopping) {
    // EAGAIN from an SO_SNDTIMEO timeout is retried so the loop can recheck stopping; true only
    // when every byte went out.
    while (size > 0 && !stopping) {
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
    }
    return size == 0;
}

bool SendTls(SSL* ssl, const char* data, size_t size, const std::atomic<bool>& stopping) {
    while (size > 0 && !stopping) {
        // The cast is within range because callers pass at most the 16384-byte relay buffer.
        const int sent = SSL_write(ssl, data, static_cast<int>(size));
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        } else if (!Retryable(ssl, sent)) {
            return false;
        }
    }
    return size == 0;
}

}  // namespace

TlsLoopbackServer::TlsLoopbackServer(const fakeservice::LoopbackHttpServer& backend,
                                     const TestCertificates& certificates)
    : backendPort_(backend.Port()), context_(SSL_CTX_new(TLS_server_method())) {
    // OpenSSL writes to the socket with write(): a client that hangs up (one that refuses
    // the certificate) must not end the test process.
    signal(SIGPIPE, SIG_IGN);
    if (!context_ ||
        SSL_CTX_use_certificate(context_.get(), certificates.ServerCertificate()) != 1 ||
        SSL_CTX_use_PrivateKey(context_.get(), certificates.ServerKey()) != 1) {
        throw std::runtime_error("tls server: bad certificate");
    }
    // Listening starts before the acceptor thread, so Port() is valid once the constructor
    // returns.
    listener_ = Listen(port_);
    acceptor_ = std::thread([this] { Accept(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
    stopping_ = true;
    // The acceptor is joined first so connections_ stops growing before the connection threads are
    // joined.
    acceptor_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
    close(listener_);
}

std::string TlsLoopbackServer::Url(std::string_view target, std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(target);
}

void TlsLoopbackServer::Accept() {
    while (!stopping_) {
        pollfd listening = {listener_, POLLIN, 0};
        // A timeout or poll error loops back to recheck stopping_.
        if (poll(&listening, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket >= 0) {
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, socket] { Relay(socket); });
        }
    }
}

void TlsLoopbackServer::Relay(int socket) {
    SetTimeouts(socket);
    SSL* ssl = SSL_new(context_.get());
    SSL_set_fd(ssl, socket);
    int accepted = 0;
    // The receive timeout makes SSL_accept report WANT_READ every 100 ms, which retries; a client
    // refusing the certificate fails the handshake for good, so no backend connection or request
    // follows.
    while (!stopping_ && (accepted = SSL_accept(ssl)) <= 0 && Retryable(ssl, accepted)) {
    }
    // handshakes_ counts only handshakes whose backend connection also succeeded.
    const int plain = accepted == 1 ? ConnectTo(backendPort_) : -1;
    if (plain >= 0) {
        ++handshakes_;
        SetTimeouts(plain);
        char buffer[16384];
        bool open = true;
        while (open && !stopping_) {
            // Bytes OpenSSL has already decrypted do not show up in poll, so they are read first
            // without waiting.
            if (SSL_pending(ssl) == 0) {
                pollfd fds[2] = {{socket, POLLIN, 0}, {plain, POLLIN, 0}};
                if (poll(fds, 2, kPollMilliseconds) <= 0) {
                    continue;
                }
                // Backend data is handled first; a closed backend (recv returning 0) ends the
                // relay, and when only the client is readable the loop falls through to SSL_read.
                if (fds[1].revents != 0) {
                    const ssize_t got = recv(plain, buffer, sizeof buffer, 0);
                    open = got > 0 && SendTls(ssl, buffer, static_cast<size_t>(got), stopping_);
                    continue;
                }
            }
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            // A read of 0 or a hard error ends the loop, while a timeout's WANT_READ keeps it
            // open.
            open = got > 0 ? SendPlain(plain, buffer, static_cast<size_t>(got), stopping_)
                           : Retryable(ssl, got);
        }
        close(plain);
        SSL_shutdown(ssl);
    }
    // Runs for failed handshakes too, releasing the SSL object and the client socket.
    SSL_free(ssl);
    close(socket);
}

}  // namespace testsupport
