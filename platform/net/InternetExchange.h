#pragma once
// One send of an Internet API request: the transfer on its own thread, the final reply's
// head, and its body in a bounded buffer between the transfer and the reader. At most one
// operation (the send itself, or a read) is pending at a time; it completes through the
// notice, from the transfer's thread, or from Close with ERROR_INTERNET_OPERATION_CANCELLED.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/BodyBuffer.h"
#include "platform/net/ContentDecoder.h"
#include "platform/net/HttpReplyHead.h"
#include "platform/net/HttpTransfer.h"

namespace platform {

class InternetExchange final : public HttpTransferSink {
public:
    // Called, without the exchange's lock, when a pending operation completes.
    using Notice = std::function<void(bool succeeded, DWORD error)>;

    using Head = HttpReplyHead;

    // `decoding`: decode a gzip or deflate body and hide its Content-Encoding.
    InternetExchange(Notice notice, bool decoding);
    ~InternetExchange();
    InternetExchange(const InternetExchange&) = delete;
    InternetExchange& operator=(const InternetExchange&) = delete;

    // Starts the transfer with the send pending.
    void Start(HttpRequestSpec request, HttpTimeouts timeouts);
    // True while the send or a read is pending.
    bool IsPending() const;
    // True with `head` filled once the final reply's headers are in.
    bool HeadIn(Head& head) const;
    // As InternetReadFile: TRUE with *read set, or FALSE with the last error set
    // (ERROR_IO_PENDING when the read went pending).
    BOOL Read(void* buffer, DWORD size, DWORD* read);
    // Completes a pending operation as cancelled, stops the transfer and waits for its
    // thread; no notice comes afterwards.
    void Close();

private:
    enum class Pending { None, Send, Read };
    struct Completion {
        bool due = false;
        bool succeeded = false;
        DWORD error = 0;
    };

    void OnStatus(long status, std::string_view reason) override;
    void OnHeader(std::string_view name, std::string_view value) override;
    void OnHeadersEnd(bool final) override;
    bool OnBody(std::string_view bytes) override;

    void Transfer(const HttpRequestSpec& request, const HttpTimeouts& timeouts);
    // Puts decoded bytes into the buffer, waiting while it is full; false once closed.
    bool Put(std::string_view bytes);
    // The completion of the pending operation when it can complete now (lock held).
    Completion CompletePending();
    // Moves buffered bytes into the pending read (lock held).
    DWORD TakeInto(void* buffer, DWORD size);
    void Deliver(const Completion& completion) const;

    const Notice notice_;
    const bool decoding_;
    HttpTransfer transfer_;
    std::thread worker_;
    std::unique_ptr<ContentDecoder> decoder_;  // transfer thread only

    mutable std::mutex lock_;
    std::condition_variable spaceFreed_;
    Head head_;
    bool headIn_ = false;
    BodyBuffer body_;
    bool ended_ = false;
    DWORD error_ = 0;  // of an ended transfer
    DWORD decodingError_ = 0;
    bool closed_ = false;
    Pending pending_ = Pending::None;
    void* readBuffer_ = nullptr;
    DWORD readSize_ = 0;
    DWORD* readCount_ = nullptr;
};

}  // namespace platform
