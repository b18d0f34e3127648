/*
 * Carries one XMLHTTP send from start to reply. Start hands Transfer to a shared transfer thread,
 * and RunHere runs it on the caller's thread. While it runs, the transfer calls OnStatus,
 * OnHeader, OnHeadersEnd and OnBody, which fill reply_ under lock_ and move readyState forward
 * through Advance. Each forward move posts one handler call to the sender's queue. Abandon marks
 * the exchange so that posted calls are dropped, cancels the transfer, and waits until Finish
 * clears running_.
 */
#include "platform/net/XmlHttpExchange.h"

#include <charconv>

#include "platform/net/HttpText.h"
#include "platform/net/TransferThreads.h"

namespace platform {
namespace {

constexpr WORD kDispatchMethod = 1;
constexpr DISPID kDispidValue = 0;
constexpr char kTransferFailedText[] = "Unknown";
constexpr char kTooLargeText[] = "Reply too large";

// The value of a Content-Length header; 0 when it is no number.
ULONGLONG LengthOf(std::string_view value) {
    ULONGLONG length = 0;
    // A value that is not a number leaves length at 0, and so does one with leading spaces. A
    // number past the ULONGLONG range becomes all ones, so BodyFits rejects it against any limit.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    return error == std::errc::result_out_of_range ? ~0ull : length;
}

}  // namespace

void XmlHttpExchange::Start(HttpRequestSpec request, ULONGLONG maxBodyBytes,
                            std::shared_ptr<ThreadMessageQueue> sender, IDispatchPtr handler) {
    maxBodyBytes_ = maxBodyBytes;
    {
        std::lock_guard guard(lock_);
        sender_ = std::move(sender);
        handler_ = std::move(handler);
        // running_ is set before the launch, so an Abandon that races the launch still waits for
        // Finish.
        running_ = true;
    }
    try {
        TransferThreads::Shared().Run(
            [self = shared_from_this(), request = std::move(request)]() mutable {
                self->Transfer(std::move(request));
                self->Finish();
            });
    } catch (...) {
        // No thread will call Finish now, so it is called here; otherwise a later Abandon would
        // wait forever.
        Finish();
        throw;
    }
    started_ = true;
}

DWORD XmlHttpExchange::RunHere(HttpRequestSpec request, ULONGLONG maxBodyBytes,
                               IDispatchPtr handler) {
    maxBodyBytes_ = maxBodyBytes;
    started_ = true;
    {
        std::lock_guard guard(lock_);
        // running_ stays false on this path, so Abandon returns without waiting.
        sender_ = ThreadMessageQueue::Current();
        handler_ = std::move(handler);
    }
    Transfer(std::move(request));
    return error_;
}

void XmlHttpExchange::SetHandler(IDispatchPtr handler) {
    std::lock_guard guard(lock_);
    // Swap leaves the old handler in the parameter, which is released after the guard, outside the
    // lock.
    handler_.Swap(handler);
}

void XmlHttpExchange::Abandon() {
    IDispatchPtr handler;
    {
        std::lock_guard guard(lock_);
        abandoned_ = true;
        handler_.Swap(handler);
    }
    transfer_.Cancel();
    std::unique_lock guard(lock_);
    // This returns at once for an exchange that never ran on a transfer thread.
    finished_.wait(guard, [this] { return !running_; });
}

void XmlHttpExchange::Finish() {
    std::lock_guard guard(lock_);
    running_ = false;
    finished_.notify_all();
}

void XmlHttpExchange::Transfer(HttpRequestSpec request) {
    error_ = transfer_.Run(request, *this);
    // Releases the request and any body stream before the reply is announced.
    request = {};
    std::shared_ptr<ThreadMessageQueue> sender;
    {
        std::lock_guard guard(lock_);
        // An overflow takes precedence over whatever Run returned, and its number also becomes the
        // status.
        if (tooLarge_) {
            error_ = kXmlHttpReplyTooLarge;
            reply_ = Reply{kXmlHttpReplyTooLarge, kTooLargeText, {}, {}};
        } else if (error_ != 0) {
            reply_ = Reply{static_cast<long>(error_), kTransferFailedText, {}, {}};
        }
        sender = sender_;
    }
    // readyState reaches 4 on failure too, so 4 means done, not succeeded.
    Advance(4);
    if (sender) {
        sender->Wake();
    }
}

void XmlHttpExchange::OnStatus(long status, std::string_view reason) {
    std::lock_guard guard(lock_);
    // A new status line discards the headers and body of any earlier interim reply.
    reply_ = Reply{status, std::string(reason), {}, {}};
    announcedBytes_ = 0;
}

void XmlHttpExchange::OnHeader(std::string_view name, std::string_view value) {
    std::lock_guard guard(lock_);
    if (EqualsAsciiNoCase(name, "content-length")) {
        announcedBytes_ = LengthOf(value);
    }
    reply_.headers.emplace_back(name, value);
}

void XmlHttpExchange::OnHeadersEnd(bool final) {
    // Only the final header block moves readyState to 2.
    if (final) {
        Advance(2);
    }
}

bool XmlHttpExchange::OnBody(std::string_view bytes) {
    {
        std::lock_guard guard(lock_);
        // Returning false asks the transfer to stop.
        if (abandoned_ || !BodyFits(bytes.size())) {
            return false;
        }
        if (reply_.body.empty()) {
            // BodyFits has passed, so announcedBytes_ is at most the limit, and this reserve is
            // bounded.
            reply_.body.reserve(static_cast<size_t>(announcedBytes_));
        }
        reply_.body.append(bytes);
    }
    Advance(3);
    return true;
}

bool XmlHttpExchange::BodyFits(size_t more) {
    // For example, with a limit of 100, a body of 90 and a chunk of 20, 20 > 10 gives tooLarge_.
    // The subtraction cannot wrap, since the body never grows past the limit.
    tooLarge_ = announcedBytes_ > maxBodyBytes_ || more > maxBodyBytes_ - reply_.body.size();
    return !tooLarge_;
}

void XmlHttpExchange::Advance(LONG state) {
    LONG current = readyState_.load();
    // The state only moves forward, and each successful move calls the handler once. A move from 2
    // straight to 4 makes one call, not two.
    while (current < state) {
        if (readyState_.compare_exchange_weak(current, state)) {
            CallHandler();
            return;
        }
    }
}

void XmlHttpExchange::CallHandler() {
    std::shared_ptr<ThreadMessageQueue> sender;
    {
        std::lock_guard guard(lock_);
        if (!handler_ || abandoned_ || !sender_) {
            return;
        }
        sender = sender_;
    }
    // The weak reference keeps queued tasks from holding the exchange alive.
    sender->PostTask([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        IDispatchPtr handler;
        {
            std::lock_guard guard(self->lock_);
            // Abandon may have run between the post and this task.
            if (self->abandoned_) {
                return;
            }
            // The handler is read when the task runs, so a SetHandler made after the post takes
            // effect.
            handler = self->handler_;
        }
        if (handler) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            handler->Invoke(kDispidValue, IID_NULL, 0, kDispatchMethod, &none, nullptr, nullptr,
                            nullptr);
        }
    });
}

}  // namespace platform
