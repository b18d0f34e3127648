#pragma once
// One send of an XMLHTTP request: the transfer on a transfer thread and the reply it
// collects, shared between the request object and that thread. Every member is safe to call
// from any thread; the request object is the only one to start and abandon it.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/system/ThreadMessageQueue.h"

namespace platform {

class XmlHttpExchange final : public HttpTransferSink,
                              public std::enable_shared_from_this<XmlHttpExchange> {
public:
    // What a finished (or header-complete) reply holds.
    struct Reply {
        long status = 0;
        std::string reason;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    XmlHttpExchange() = default;

    // readyState: 1 until the reply's headers are in, then 2, 3 and 4.
    LONG ReadyState() const { return readyState_.load(); }
    bool Started() const { return started_; }

    // Runs the transfer on a transfer thread; `sender` is woken when it is done, and `handler`
    // (may be null) is called from the sender's queue after every change of readyState. A
    // body longer than `maxBodyBytes` fails the exchange with kXmlHttpReplyTooLarge.
    void Start(HttpRequestSpec request, ULONGLONG maxBodyBytes,
               std::shared_ptr<ThreadMessageQueue> sender, IDispatchPtr handler);
    // Runs the transfer on the calling thread; the transfer error number, or 0.
    DWORD RunHere(HttpRequestSpec request, ULONGLONG maxBodyBytes, IDispatchPtr handler);
    void SetHandler(IDispatchPtr handler);
    // Cancels the transfer and waits until it has finished; no handler call follows.
    void Abandon();

    // `read` applied to the reply as it stands (complete from readyState 2 on, body at 4),
    // under the exchange's lock.
    template <class Reader>
    auto Read(Reader&& read) const {
        std::lock_guard guard(lock_);
        return read(static_cast<const Reply&>(reply_));
    }

private:
    void OnStatus(long status, std::string_view reason) override;
    void OnHeader(std::string_view name, std::string_view value) override;
    void OnHeadersEnd(bool final) override;
    bool OnBody(std::string_view bytes) override;

    // Runs `request` (dropped before it returns) and completes the reply.
    void Transfer(HttpRequestSpec request);
    // Marks the transfer started on a thread of its own as finished.
    void Finish();
    // False (and the reply marked too large) when `more` bytes would take the body past its
    // limit (lock held).
    bool BodyFits(size_t more);
    // Moves readyState forward to `state` and tells the handler.
    void Advance(LONG state);
    void CallHandler();

    HttpTransfer transfer_;
    bool started_ = false;
    std::atomic<LONG> readyState_{1};
    DWORD error_ = 0;
    ULONGLONG maxBodyBytes_ = 0;

    mutable std::mutex lock_;
    std::condition_variable finished_;
    bool running_ = false;  // started on a transfer thread and not finished
    Reply reply_;
    ULONGLONG announcedBytes_ = 0;  // the Content-Length of the reply, 0 when none
    bool tooLarge_ = false;
    std::shared_ptr<ThreadMessageQueue> sender_;
    IDispatchPtr handler_;
    bool abandoned_ = false;
};

}  // namespace platform
