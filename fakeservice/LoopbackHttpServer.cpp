#include "fakeservice/LoopbackHttpServer.h"

#include "fakeservice/BodyHasher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace fakeservice {
namespace {

// Bounds both the listen backlog and the connection threads alive at once; a socket accepted
// beyond it is closed straight away.
constexpr int kMaxOpenConnections = 64;
// A buffer past this size without the blank line that ends a head drops the connection.
constexpr size_t kMaxHead = 64 * 1024;
// Applies only when bodies are kept; counting mode hashes a body of any size.
constexpr size_t kMaxBody = 64 * 1024 * 1024;
// The wait for each read or write before the connection is given up.
constexpr int kIdleMilliseconds = 30'000;

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Example: "  a b \t" gives "a b"; text of only blanks and tabs gives "".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// poll() that goes on waiting when a signal interrupts it (a fuzzer's or profiler's timer
// signal reaches any thread), until `milliseconds` (-1: no limit) have passed in all.
int PollFor(pollfd* fds, nfds_t count, int milliseconds) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once so the wait shrinks across interrupts; -1 is clamped for the
    // deadline only and reaches poll unchanged, so that wait has no limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        const int ready = poll(fds, count, milliseconds);
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
        // Example: a 30000 ms wait interrupted after 12000 ms resumes with 18000 ms, rounded up.
        if (milliseconds > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            milliseconds = static_cast<int>(std::max<long long>(left.count(), 0));
        }
    }
}

// recv() or send(), again when a signal interrupts it.
template <class Call>
ssize_t Retrying(Call call) {
    ssize_t done;
    // Only EINTR repeats the call; 0 and other errors go back to the caller.
    while ((done = call()) < 0 && errno == EINTR) {
    }
    return done;
}

// One accepted connection: reads requests and writes replies, giving up as soon as the
// server stops.
class Connection {
public:
    Connection(int socket, int stop) : socket_(socket), stop_(stop) {}
    ~Connection() { close(socket_); }

    // Waits up to `milliseconds` (-1: without limit); true when the socket has input (or was
    // closed by the peer), false when the server stops or the time passes.
    bool WaitForInput(int milliseconds) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // The stop signal wins: when the pipe is readable the answer is false even if the socket
        // has input. A peer's close makes the socket ready too, and the following recv then
        // returns 0.
        return PollFor(fds, 2, milliseconds) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }

    // False when the server stops first.
    bool Pause(std::chrono::milliseconds delay) {
        pollfd stop = {stop_, POLLIN, 0};
        // True only when poll timed out, that is when the whole delay passed with no stop byte; a
        // zero delay returns at once.
        return PollFor(&stop, 1, static_cast<int>(delay.count())) == 0;
    }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd fds[2] = {{socket_, POLLOUT, 0}, {stop_, POLLIN, 0}};
            // Each piece waits for writability up to the idle limit; a stop or a timeout abandons
            // the reply. MSG_NOSIGNAL makes sending to a closed peer fail instead of raising
            // SIGPIPE.
            if (PollFor(fds, 2, kIdleMilliseconds) <= 0 || fds[1].revents != 0) {
                return false;
            }
            const ssize_t sent =
                Retrying([&] { return send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
            if (sent <= 0) {
                return false;
            }
            // A partial send loops on what is left.
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Reads one request, keeping its body or (`countOnly`) only counting and hashing it;
    // false when the peer closed, the server stops or the request is not one this server
    // takes.
    bool ReadRequest(RecordedHttpRequest& request, bool countOnly) {
        size_t headEnd;
        // Bytes already buffered, such as a pipelined next request, are searched before anything
        // more is read.
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (buffer_.size() > kMaxHead || !ReadMore()) {
                return false;
            }
        }
        if (!ParseHead(std::string_view(buffer_).substr(0, headEnd), request)) {
            return false;
        }
        // The head and its blank line go, so buffer_ now starts with the body.
        buffer_.erase(0, headEnd + 4);
        size_t length = 0;
        const std::string declared = request.Header("Content-Length");
        // No Content-Length means an empty body. std::from_chars fails only when the value does
        // not begin with a digit or overflows size_t; text after the digits is ignored.
        const bool unreadable =
            !declared.empty() &&
            std::from_chars(declared.data(), declared.data() + declared.size(), length).ec !=
                std::errc();
        // Chunked request bodies are not taken.
        if (unreadable || !request.Header("Transfer-Encoding").empty() ||
            (length > kMaxBody && !countOnly)) {
            return false;
        }
        request.bodySize = length;
        if (countOnly) {
            // In counting mode bodySize and bodyHash are set but body stays empty.
            return CountBody(request, length);
        }
        while (buffer_.size() < length) {
            if (!ReadMore()) {
                return false;
            }
        }
        // Bytes past the body stay in buffer_ for the next request on this connection.
        request.body = buffer_.substr(0, length);
        request.bodyHash = HashBody(request.body);
        buffer_.erase(0, length);
        return true;
    }

    // Waits until the peer leaves or the server stops, dropping what the peer sends.
    void Linger() {
        // Holds the connection open unanswered; it ends only when the peer closes, recv fails or
        // the server stops.
        while (WaitForInput(-1) && ReadMore()) {
        }
    }

    // Closes with a reset rather than an orderly shutdown.
    void ResetOnClose() {
        // l_onoff 1 with l_linger 0 makes the later close() send a reset and discard unsent data.
        linger abortive = {1, 0};
        setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }

private:
    // Hashes the `length` bytes of the body as they arrive, holding none of them.
    bool CountBody(RecordedHttpRequest& request, size_t length) {
        BodyHasher hasher;
        // The part of the body read along with the head is hashed first; the rest arrives in
        // chunks of up to 1 MiB.
        const size_t buffered = std::min(length, buffer_.size());
        hasher.Add(std::string_view(buffer_).substr(0, buffered));
        buffer_.erase(0, buffered);
        static constexpr size_t kChunk = 1 << 20;
        std::string chunk(kChunk, '\0');
        // Example: length 3,000,000 with 10,000 already buffered leaves 2,990,000, read by recv
        // calls of at most 1,048,576 bytes.
        for (size_t left = length - buffered; left > 0;) {
            if (!WaitForInput(kIdleMilliseconds)) {
                return false;
            }
            const ssize_t got =
                Retrying([&] { return recv(socket_, chunk.data(), std::min(left, kChunk), 0); });
            if (got <= 0) {
                return false;
            }
            hasher.Add(std::string_view(chunk.data(), static_cast<size_t>(got)));
            left -= static_cast<size_t>(got);
        }
        request.bodyHash = hasher.Value();
        return true;
    }

    bool ReadMore() {
        if (!WaitForInput(kIdleMilliseconds)) {
            return false;
        }
        char chunk[16384];
        // Up to 16 KiB per recv; recv returning 0 (peer closed) or an error ends the read.
        const ssize_t got = Retrying([&] { return recv(socket_, chunk, sizeof chunk, 0); });
        if (got <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(got));
        return true;
    }

    static bool ParseHead(std::string_view head, RecordedHttpRequest& request) {
        const size_t lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        const size_t first = line.find(' ');
        // The request line splits at its first two spaces: "GET /a?b HTTP/1.1" gives "GET", "/a?b"
        // and "HTTP/1.1". Without a first space the second search starts at npos and fails too.
        const size_t second = line.find(' ', first == std::string_view::npos ? first : first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) {
            return false;
        }
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, second - first - 1);
        request.version = line.substr(second + 1);
        // A head of only the request line leaves no header lines.
        std::string_view rest = lineEnd == std::string_view::npos ? "" : head.substr(lineEnd + 2);
        while (!rest.empty()) {
            const size_t end = rest.find("\r\n");
            const std::string_view header = rest.substr(0, end);
            rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
            const size_t colon = header.find(':');
            // One header line without a colon rejects the whole request.
            if (colon == std::string_view::npos) {
                return false;
            }
            request.headers.emplace_back(Trim(header.substr(0, colon)),
                                         Trim(header.substr(colon + 1)));
        }
        return true;
    }

    int socket_;
    int stop_;
    std::string buffer_;
};

std::uint64_t BodySize(const ScriptedHttpReply& reply) {
    // A streamed reply's size stands for its body; body itself is then not sent.
    return reply.streamedBodySize.value_or(reply.body.size());
}

std::string Head(const ScriptedHttpReply& reply, bool closing) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (!reply.omitContentLength) {
        // An explicit contentLength overrides the real size, so a reply can declare a length other
        // than what it sends.
        head += "Content-Length: " +
                std::to_string(reply.contentLength ? *reply.contentLength : BodySize(reply)) +
                "\r\n";
    }
    // Either "Connection: close" and the blank line, or the blank line alone, ends the head.
    head += closing ? "Connection: close\r\n\r\n" : "\r\n";
    return head;
}

bool WantsClose(const RecordedHttpRequest& request) {
    std::string value = request.Header("Connection");
    for (char& c : value) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // HTTP/1.0 closes whatever its header says; the header must be exactly "close" in any case,
    // not a list of tokens.
    return value == "close" || request.version == "HTTP/1.0";
}

// Sends `size` bytes of a streamed body from its start.
bool SendStreamed(Connection& connection, std::uint64_t size) {
    // Built once for every thread. Each full chunk is 251*1024 bytes, so offset stays a multiple
    // of 251 and start stays 0; e.g. size 600,000 goes out as 257,024 + 257,024 + 85,952.
    static const std::string pattern = StreamedBody(251 * 1024);
    for (std::uint64_t offset = 0; offset < size;) {
        const size_t start = offset % 251;
        const size_t count =
            static_cast<size_t>(std::min<std::uint64_t>(size - offset, pattern.size() - start));
        if (!connection.Send(std::string_view(pattern).substr(start, count))) {
            return false;
        }
        offset += count;
    }
    return true;
}

// The head and the first `size` bytes of the body.
bool SendHeadAndBody(Connection& connection, const ScriptedHttpReply& reply, bool closing,
                     std::uint64_t size) {
    if (!reply.streamedBodySize) {
        // Head and body go in one Send; substr clamps size to the body's length.
        return connection.Send(Head(reply, closing) + reply.body.substr(0, size));
    }
    return connection.Send(Head(reply, closing)) && SendStreamed(connection, size);
}

// Sends `reply`; false when the connection is to end afterwards.
bool Answer(Connection& connection, const ScriptedHttpReply& reply, bool closing) {
    using Ending = ScriptedHttpReply::Ending;
    // The delay comes before any byte; a stop during it ends the connection unanswered.
    if (!connection.Pause(reply.delay)) {
        return false;
    }
    // Without Content-Length a client can find the body's end only by the close, so the connection
    // always closes.
    closing = closing || reply.omitContentLength;
    switch (reply.ending) {
        case Ending::CloseWithoutReply:
            // Serve leaves its loop and Connection's destructor closes the socket with nothing
            // sent.
            return false;
        case Ending::Reset:
            connection.ResetOnClose();
            return false;
        case Ending::NoReply:
            connection.Linger();
            return false;
        case Ending::CloseMidBody:
            // Example: a 1,000-byte body sends the head with "Connection: close" and 500 bytes,
            // then closes.
            SendHeadAndBody(connection, reply, true, BodySize(reply) / 2);
            return false;
        case Ending::StallMidBody:
            // The half body is followed by silence with the connection held open.
            if (SendHeadAndBody(connection, reply, closing, BodySize(reply) / 2)) {
                connection.Linger();
            }
            return false;
        case Ending::Complete:
            break;
    }
    // raw goes out as it stands, in place of head and body.
    if (!reply.raw.empty()) {
        return connection.Send(reply.raw) && !closing;
    }
    // A closing reply returns false so Serve stops reading and the socket closes.
    return SendHeadAndBody(connection, reply, closing, BodySize(reply)) && !closing;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    // O_CLOEXEC on the pipe and sockets keeps them out of processes the test runs through exec.
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("loopback server: no pipe");
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed port lets the kernel choose one; getsockname reads it back into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, kMaxOpenConnections) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("loopback server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 1;
    // The byte is never read back, so the pipe stays readable and every poll on it, now or later,
    // returns at once.
    [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
    acceptor_.join();
    // Workers are taken out under the lock and joined outside it, because their threads take lock_
    // in Record and ConnectionClosed; the acceptor is already joined, so no new ones appear.
    std::vector<Worker> connections;
    {
        std::lock_guard guard(lock_);
        connections.swap(connections_);
    }
    for (Worker& connection : connections) {
        connection.thread.join();
    }
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::string LoopbackHttpServer::Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void LoopbackHttpServer::Script(ScriptedHttpReply reply) {
    std::lock_guard guard(lock_);
    script_.push_back(std::move(reply));
}

void LoopbackHttpServer::CountBodiesOnly(bool countOnly) {
    countBodiesOnly_ = countOnly;
}

void LoopbackHttpServer::SetHandler(Handler handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

std::vector<RecordedHttpRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return requests_.size() >= count; });
}

int LoopbackHttpServer::Connections() const {
    std::lock_guard guard(lock_);
    return accepted_;
}

int LoopbackHttpServer::OpenConnections() const {
    std::lock_guard guard(lock_);
    return open_;
}

bool LoopbackHttpServer::WaitForOpenConnectionsAtMost(int count,
                                                      std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return open_ <= count; });
}

void LoopbackHttpServer::Accept() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // A stop byte or a poll error ends the acceptor before any further accept.
        if (PollFor(fds, 2, -1) < 0 || fds[1].revents != 0) {
            return;
        }
        const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        std::lock_guard guard(lock_);
        // Over the limit the socket is closed before reading anything.
        if (open_ >= kMaxOpenConnections) {
            close(socket);
            continue;
        }
        // Finished threads are joined here so connections_ does not grow with every short
        // connection.
        ReapFinished();
        ++open_;
        const int number = ++accepted_;
        // Shared with the thread, which sets it once Serve returns, so ReapFinished joins only
        // threads that are finishing.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back(Worker{std::thread([this, socket, number, done] {
                                          Serve(socket, number);
                                          *done = true;
                                      }),
                                      done});
        changed_.notify_all();
    }
}

void LoopbackHttpServer::ReapFinished() {
    std::erase_if(connections_, [](Worker& worker) {
        // A thread that set done may not have exited yet; join waits out that last step.
        if (!*worker.done) {
            return false;
        }
        worker.thread.join();
        return true;
    });
}

void LoopbackHttpServer::Serve(int socket, int number) {
    {
        Connection connection(socket, stopPipe_[0]);
        RecordedHttpRequest request;
        // countBodiesOnly_ is read per request, so a change applies from the next request on open
        // connections too.
        while (connection.ReadRequest(request, countBodiesOnly_.load())) {
            request.connection = number;
            // Recorded before the reply is chosen, so WaitForRequests can return while the reply
            // is still being written.
            Record(request);
            const ScriptedHttpReply reply = ReplyTo(request);
            if (!Answer(connection, reply, reply.close || WantsClose(request))) {
                break;
            }
            // A fresh request each round, because ParseHead appends headers instead of replacing
            // them.
            request = RecordedHttpRequest{};
        }
    }
    // Runs after Connection's destructor has closed the socket, so OpenConnections falls only once
    // it is closed.
    ConnectionClosed();
}

ScriptedHttpReply LoopbackHttpServer::ReplyTo(const RecordedHttpRequest& request) {
    Handler handler;
    {
        std::lock_guard guard(lock_);
        // Scripted replies go out in order, one per request, whichever connection asks; the
        // handler answers only once the script is empty.
        if (!script_.empty()) {
            ScriptedHttpReply reply = std::move(script_.front());
            script_.pop_front();
            return reply;
        }
        // The handler is copied and called outside the lock, so it may call back into the server,
        // such as Script or Requests, without blocking on lock_.
        handler = handler_;
    }
    if (handler) {
        return handler(request);
    }
    // Only the status and reason are set; the other fields keep their defaults.
    ScriptedHttpReply notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    return notFound;
}

void LoopbackHttpServer::Record(const RecordedHttpRequest& request) {
    std::lock_guard guard(lock_);
    requests_.push_back(request);
    changed_.notify_all();
}

void LoopbackHttpServer::ConnectionClosed() {
    std::lock_guard guard(lock_);
    --open_;
    changed_.notify_all();
}

}  // namespace fakeservice
