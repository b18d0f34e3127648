#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests. It records every request
// (method, target, headers, body) and answers from a per-test script: the replies queued with
// Script in order, then the handler, else 404. Connections are kept alive unless the client or
// the reply closes them. Bounded: at most 64 connections at a time, request heads of 64 KiB,
// bodies of 64 MiB, 30 s of idleness per connection. The destructor stops everything,
// including delays and replies that never come, and waits for its threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakeservice/RecordedHttpRequest.h"
#include "fakeservice/ScriptedHttpReply.h"

namespace fakeservice {

class LoopbackHttpServer {
public:
    using Handler = std::function<ScriptedHttpReply(const RecordedHttpRequest&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Queues the reply to the next request that no queued reply answers yet.
    void Script(ScriptedHttpReply reply);
    // Answers every request that the queue does not (called on the connection's thread).
    void SetHandler(Handler handler);
    // From now on request bodies are only counted and hashed (RecordedHttpRequest::bodySize,
    // bodyHash) as they arrive, not kept, so that their size costs no memory.
    void CountBodiesOnly(bool countOnly);

    unsigned short Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `target`.
    std::string Url(std::string_view target = "/") const;

    std::vector<RecordedHttpRequest> Requests() const;
    // True once `count` requests have arrived; false when `timeout` passes first.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    // Connections accepted so far, and those still open.
    int Connections() const;
    int OpenConnections() const;
    // True once at most `count` connections are open; false when `timeout` passes first.
    bool WaitForOpenConnectionsAtMost(int count, std::chrono::milliseconds timeout) const;

private:
    void Accept();
    void Serve(int socket, int number);
    ScriptedHttpReply ReplyTo(const RecordedHttpRequest& request);
    void Record(const RecordedHttpRequest& request);
    void ConnectionClosed();
    // Joins the connection threads that have ended (with the lock held).
    void ReapFinished();

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::atomic<bool> countBodiesOnly_{false};
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};  // readable once the server stops
    unsigned short port_ = 0;
    std::thread acceptor_;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<ScriptedHttpReply> script_;
    Handler handler_;
    std::vector<RecordedHttpRequest> requests_;
    std::vector<Worker> connections_;
    int accepted_ = 0;
    int open_ = 0;
};

}  // namespace fakeservice
