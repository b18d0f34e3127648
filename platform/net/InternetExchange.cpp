/*
 * Runs one send's transfer on its own thread and hands the reply to a reader. The transfer thread
 * feeds the status, headers and body through the sink callbacks, which fill head_ and the bounded
 * body_ buffer under lock_, while Read and Close come from the caller's thread. Each change of
 * state calls CompletePending to see whether the one pending operation (the send or a read) can
 * finish, and Deliver then calls the notice after the lock is released. Close sets closed_, after
 * which CompletePending returns nothing, so no notice follows it.
 */
#include "platform/net/InternetExchange.h"

#include <algorithm>

#include "platform/LastError.h"
#include "platform/net/HttpText.h"

namespace platform {
namespace {

// How far the transfer may run ahead of the reader.
constexpr size_t kBodyBufferBytes = 4 * 1024 * 1024;

}  // namespace

InternetExchange::InternetExchange(Notice notice, bool decoding)
    : notice_(std::move(notice)), decoding_(decoding), body_(kBodyBufferBytes) {}

InternetExchange::~InternetExchange() {
    Close();
}

void InternetExchange::Start(HttpRequestSpec request, HttpTimeouts timeouts) {
    {
        std::lock_guard guard(lock_);
        // Set before the thread starts, so a head or an end that arrives at once finds the send
        // pending.
        pending_ = Pending::Send;
    }
    worker_ = std::thread(
        [this, request = std::move(request), timeouts] { Transfer(request, timeouts); });
}

bool InternetExchange::IsPending() const {
    std::lock_guard guard(lock_);
    return pending_ != Pending::None;
}

bool InternetExchange::HeadIn(Head& head) const {
    std::lock_guard guard(lock_);
    if (headIn_) {
        head = head_;
    }
    return headIn_;
}

BOOL InternetExchange::Read(void* buffer, DWORD size, DWORD* read) {
    std::lock_guard guard(lock_);
    // Reading needs the send completed and a final head; a second read while one is pending is
    // refused too.
    if (pending_ != Pending::None || !headIn_) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    // A zero-size read returns TRUE with 0 at once, even before the body ends.
    if (body_.Size() > 0 || size == 0) {
        *read = TakeInto(buffer, size);
        return TRUE;
    }
    // A failed transfer reports its error only after every buffered byte has been read.
    if (ended_) {
        if (error_ != 0) {
            SetLastError(error_);
            return FALSE;
        }
        *read = 0;
        return TRUE;
    }
    // The caller's buffer and count pointer are kept and filled later by CompletePending on the
    // transfer thread, so they must stay valid until the notice.
    pending_ = Pending::Read;
    readBuffer_ = buffer;
    readSize_ = size;
    readCount_ = read;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

void InternetExchange::Close() {
    Completion cancelled;
    {
        std::lock_guard guard(lock_);
        // Only the first Close can cancel; a later one finds closed_ set and delivers nothing.
        if (!closed_ && pending_ != Pending::None) {
            cancelled = Completion{true, false, ERROR_INTERNET_OPERATION_CANCELLED};
            pending_ = Pending::None;
        }
        closed_ = true;
    }
    // Wakes a Put blocked on a full buffer; it sees closed_ and returns false, which stops the
    // transfer from within.
    spaceFreed_.notify_all();
    Deliver(cancelled);
    // Cancel and join come after the notice, and join waits until the transfer thread's last
    // callback has returned.
    transfer_.Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void InternetExchange::Transfer(const HttpRequestSpec& request, const HttpTimeouts& timeouts) {
    const DWORD error = transfer_.Run(request, *this, timeouts);
    Completion completion;
    {
        std::lock_guard guard(lock_);
        ended_ = true;
        // A decoding failure takes precedence over the error that Run returned.
        error_ = decodingError_ != 0 ? decodingError_ : error;
        // A compressed stream that ended early fails even when the transfer itself succeeded.
        if (error_ == 0 && decoder_ && decoder_->Truncated()) {
            error_ = ERROR_INTERNET_DECODING_FAILED;
        }
        // A transfer that ended cleanly without a final head, for example after only interim
        // responses, is an invalid reply.
        if (error_ == 0 && !headIn_) {
            error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
        completion = CompletePending();
    }
    Deliver(completion);
}

void InternetExchange::OnStatus(long status, std::string_view reason) {
    std::lock_guard guard(lock_);
    // Each status line before the final head replaces head_, dropping the headers of interim
    // responses and followed redirects.
    if (!headIn_) {
        head_ = Head{status, std::string(reason), {}};
    }
}

void InternetExchange::OnHeader(std::string_view name, std::string_view value) {
    std::lock_guard guard(lock_);
    if (!headIn_) {  // trailers are dropped
        head_.headers.emplace_back(name, value);
    }
}

void InternetExchange::OnHeadersEnd(bool final) {
    Completion completion;
    {
        std::lock_guard guard(lock_);
        // Non-final heads are ignored, and so is any end after the first final one.
        if (!final || headIn_) {
            return;
        }
        auto& headers = head_.headers;
        const auto isEncoding = [](const auto& header) {
            return EqualsAsciiNoCase(header.first, "content-encoding");
        };
        const auto encoding = std::find_if(headers.begin(), headers.end(), isEncoding);
        // The header is removed only when a decoder exists for its value; an unknown encoding
        // leaves the body and the header as they came.
        if (decoding_ && encoding != headers.end() &&
            (decoder_ = ContentDecoder::For(encoding->second))) {
            std::erase_if(headers, isEncoding);
        }
        headIn_ = true;
        completion = CompletePending();
    }
    Deliver(completion);
}

bool InternetExchange::OnBody(std::string_view bytes) {
    // decoder_ is set only on this thread, in OnHeadersEnd, so it is read here without the lock.
    if (!decoder_) {
        return Put(bytes);
    }
    if (decoder_->Decode(bytes, [this](std::string_view decoded) { return Put(decoded); })) {
        return true;
    }
    std::lock_guard guard(lock_);
    // A failure after Close is not recorded as a decoding error.
    if (!closed_) {
        decodingError_ = ERROR_INTERNET_DECODING_FAILED;
    }
    return false;
}

bool InternetExchange::Put(std::string_view bytes) {
    while (!bytes.empty()) {
        Completion completion;
        {
            std::unique_lock guard(lock_);
            spaceFreed_.wait(guard, [this] { return closed_ || body_.Space() > 0; });
            if (closed_) {
                return false;
            }
            // Write stores as much as fits; for example, 6 MB into an empty 4 MB buffer stores 4
            // MB, and the loop waits for the reader to free space for the rest.
            bytes.remove_prefix(body_.Write(bytes));
            // Each stored chunk may complete a pending read, which is delivered outside the lock.
            completion = CompletePending();
        }
        Deliver(completion);
    }
    return true;
}

InternetExchange::Completion InternetExchange::CompletePending() {
    Completion completion{true, true, 0};
    // After Close nothing completes, so the notice given by Close stays the last.
    if (closed_ || pending_ == Pending::None) {
        return {};
    }
    if (pending_ == Pending::Send) {
        // The send completes with the final head, or at the transfer's end as a failure carrying
        // error_ when no head came.
        if (!headIn_ && !ended_) {
            return {};
        }
        completion = headIn_ ? completion : Completion{true, false, error_};
    } else if (body_.Size() > 0) {
        *readCount_ = TakeInto(readBuffer_, readSize_);
    } else if (!ended_) {
        return {};
    } else if (error_ == 0) {
        *readCount_ = 0;
    } else {
        completion = Completion{true, false, error_};
    }
    pending_ = Pending::None;
    return completion;
}

// Waking Put on freed space is what lets a blocked transfer continue.
DWORD InternetExchange::TakeInto(void* buffer, DWORD size) {
    const size_t taken = body_.Read(buffer, size);
    if (taken > 0) {
        spaceFreed_.notify_all();
    }
    return static_cast<DWORD>(taken);
}

void InternetExchange::Deliver(const Completion& completion) const {
    if (completion.due) {
        notice_(completion.succeeded, completion.error);
    }
}

}  // namespace platform
