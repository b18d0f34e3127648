/*
 * Implements the scripted Internet API table. The constructor installs the fake in place of the
 * current table and starts a worker thread; the destructor restores the previous table and stops
 * the worker. Handles are heap records keyed by their own address, so each HINTERNET is a Handle
 * pointer that Find looks up in handles_. Each API call takes the lock, logs itself through Enter,
 * and then either answers at once or queues a task through Later. The worker runs queued tasks
 * under the same lock and drops any task whose handle was closed meanwhile.
 */
#include "tests/support/FakeWinInet.h"

#include <algorithm>
#include <cstring>

#include "platform/LastError.h"
#include "platform/net/HttpQuery.h"
#include "platform/text/CodePage.h"

namespace testsupport {

// Per-handle state; the read fields keep a pending read's destination until the worker fills it.
struct FakeWinInet::Handle {
    std::string kind;
    DWORD_PTR context = 0;
    INTERNET_STATUS_CALLBACK callback = nullptr;
    bool sent = false;
    // pending is set while an operation awaits its completion notice; Complete clears it, so each
    // operation is completed at most once.
    bool pending = false;
    size_t offset = 0;  // body bytes read so far
    void* readBuffer = nullptr;
    DWORD readSize = 0;
    DWORD* readCount = nullptr;
};

namespace {

// Sets the thread's last error and returns result, so failure paths read as a single return
// expression.
template <class Result>
Result Failed(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

}  // namespace

// Members initialize in declaration order and worker_ is declared last, so the thread starts only
// after every other member exists.
FakeWinInet::FakeWinInet()
    : previous_(platform::SetWinInetApi(this)), worker_([this] { Work(); }) {}

FakeWinInet::~FakeWinInet() {
    // The previous table is put back first, then the worker is stopped and joined before any
    // member it uses is destroyed.
    platform::SetWinInetApi(previous_);
    {
        std::lock_guard guard(lock_);
        // stopping_ changes under the lock, so the worker cannot miss it between testing its
        // predicate and waiting.
        stopping_ = true;
    }
    queued_.notify_all();
    worker_.join();
}

void FakeWinInet::SetReply(platform::HttpReplyHead head, std::string body) {
    std::lock_guard guard(lock_);
    head_ = std::move(head);
    body_ = std::move(body);
}

void FakeWinInet::ScriptSends(std::vector<Completion> sends) {
    std::lock_guard guard(lock_);
    // Replaces any unconsumed entries instead of appending to them.
    sends_.assign(sends.begin(), sends.end());
}

void FakeWinInet::Fail(const std::string& call, DWORD error) {
    std::lock_guard guard(lock_);
    // A later Fail for the same name replaces the earlier error; nothing removes a failure once it
    // is set.
    failures_[call] = error;
}

std::vector<std::string> FakeWinInet::Calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

size_t FakeWinInet::OpenHandles() const {
    std::lock_guard guard(lock_);
    return handles_.size();
}

bool FakeWinInet::Enter(const std::string& call, const std::string& detail) {
    // Every call is logged, including ones that then fail, as the name alone or as the name, a
    // space and the detail.
    calls_.push_back(detail.empty() ? call : call + " " + detail);
    const auto failure = failures_.find(call);
    if (failure == failures_.end()) {
        return false;
    }
    SetLastError(failure->second);
    return true;
}

FakeWinInet::Handle* FakeWinInet::Find(HINTERNET handle) {
    const auto found = handles_.find(handle);
    // An unknown or already closed handle gives null, with ERROR_INVALID_HANDLE as the last error.
    return found == handles_.end() ? Failed(ERROR_INVALID_HANDLE, nullptr) : found->second.get();
}

void FakeWinInet::Notify(Handle& handle, DWORD status, DWORD_PTR result, DWORD error) {
    // Notices go out only when the handle has both a nonzero context and a callback; the callback
    // receives the handle, its context and the result with its error.
    if (handle.context != 0 && handle.callback != nullptr) {
        INTERNET_ASYNC_RESULT information{result, error};
        handle.callback(&handle, handle.context, status, &information, sizeof information);
    }
}

void FakeWinInet::Complete(Handle& handle, bool succeeded, DWORD error) {
    // Only a pending operation completes, so closing a handle whose operation already finished
    // sends no REQUEST_COMPLETE notice.
    if (handle.pending) {
        handle.pending = false;
        Notify(handle, INTERNET_STATUS_REQUEST_COMPLETE, succeeded ? TRUE : FALSE, error);
    }
}

void FakeWinInet::FillRead(Handle& handle, void* buffer, DWORD size, DWORD* read) {
    // Copies the smaller of the buffer size and the bytes left; for example, a 10-byte body read 4
    // at a time gives 4, 4, 2, then 0.
    const size_t count = std::min<size_t>(size, body_.size() - handle.offset);
    std::memcpy(buffer, body_.data() + handle.offset, count);
    handle.offset += count;
    *read = static_cast<DWORD>(count);
}

// Caller holds the lock; tasks run in the order they were queued.
void FakeWinInet::Later(HINTERNET handle, std::function<void(Handle&)> task) {
    tasks_.emplace_back(handle, std::move(task));
    queued_.notify_all();
}

void FakeWinInet::Work() {
    std::unique_lock guard(lock_);
    for (;;) {
        // The stop flag is tested before the queue, so tasks still queued at destruction are
        // discarded.
        queued_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) {
            return;
        }
        // The task leaves the queue before it runs, so it may queue more work through Later.
        auto [handle, task] = std::move(tasks_.front());
        tasks_.pop_front();
        // A handle closed since queuing is skipped; the queued key is only compared, never
        // dereferenced.
        if (const auto found = handles_.find(handle); found != handles_.end()) {
            task(*found->second);
        }
    }
}

HINTERNET FakeWinInet::Create(const char* kind, HINTERNET parent, DWORD_PTR context,
                              Completion completion) {
    // An unknown parent fails with Find's ERROR_INVALID_HANDLE, and nothing is created.
    Handle* parentHandle = Find(parent);
    if (parentHandle == nullptr) {
        return nullptr;
    }
    auto created = std::make_unique<Handle>();
    created->kind = kind;
    created->context = context;
    // The child copies the parent's callback at creation, so a later SetStatusCallback on the
    // parent does not reach it.
    created->callback = parentHandle->callback;
    HINTERNET handle = created.get();
    handles_[handle] = std::move(created);
    const auto announce = [handle](Handle& made) {
        Notify(made, INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(handle), 0);
    };
    if (completion == Completion::Now) {
        announce(*handles_[handle]);
        return handle;
    }
    // Every completion but Now returns null with ERROR_IO_PENDING while the handle stays in
    // handles_. Only Pending announces it later; otherwise it counts in OpenHandles, but no notice
    // reveals it.
    if (completion == Completion::Pending) {
        Later(handle, announce);
    }
    return Failed(ERROR_IO_PENDING, nullptr);
}

HINTERNET FakeWinInet::Open(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD) {
    std::lock_guard guard(lock_);
    // A null agent is logged with an empty detail.
    if (Enter("InternetOpen", platform::Utf16ToUtf8(agent == nullptr ? u"" : agent))) {
        return nullptr;
    }
    // The session has context zero, so it never receives notices itself; its callback matters only
    // as what Connect copies to connections.
    auto session = std::make_unique<Handle>();
    session->kind = "session";
    HINTERNET handle = session.get();
    handles_[handle] = std::move(session);
    return handle;
}

INTERNET_STATUS_CALLBACK FakeWinInet::SetStatusCallback(HINTERNET handle,
                                                        INTERNET_STATUS_CALLBACK callback) {
    std::lock_guard guard(lock_);
    Handle* found = Find(handle);
    // Find runs before Enter, so an unknown handle leaves ERROR_INVALID_HANDLE, unless a scripted
    // failure's error overwrites it.
    if (Enter("InternetSetStatusCallback") || found == nullptr) {
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    return std::exchange(found->callback, callback);
}

BOOL FakeWinInet::SetOption(HINTERNET handle, DWORD option, void*, DWORD) {
    std::lock_guard guard(lock_);
    // Enter runs first, so even an unknown handle is logged, with the option number as detail.
    return !Enter("InternetSetOption", std::to_string(option)) && Find(handle) != nullptr;
}

HINTERNET FakeWinInet::Connect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR,
                               LPCWSTR, DWORD, DWORD, DWORD_PTR context) {
    std::lock_guard guard(lock_);
    if (Enter("InternetConnect", platform::Utf16ToUtf8(server) + ":" + std::to_string(port))) {
        return nullptr;
    }
    return Create("connection", session, context, connect_);
}

HINTERNET FakeWinInet::OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR,
                                   LPCWSTR, LPCWSTR*, DWORD, DWORD_PTR context) {
    std::lock_guard guard(lock_);
    if (Enter("HttpOpenRequest",
              platform::Utf16ToUtf8(verb) + " " + platform::Utf16ToUtf8(objectName))) {
        return nullptr;
    }
    return Create("request", connection, context, openRequest_);
}

BOOL FakeWinInet::AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD) {
    std::lock_guard guard(lock_);
    // The header text is taken as exactly length UTF-16 units and logged whole.
    const std::u16string text(headers, length);
    return !Enter("HttpAddRequestHeaders", platform::Utf16ToUtf8(text)) && Find(request) != nullptr;
}

BOOL FakeWinInet::SendRequest(HINTERNET request, LPCWSTR, DWORD, void*, DWORD) {
    std::lock_guard guard(lock_);
    Handle* found = Find(request);
    if (Enter("HttpSendRequest") || found == nullptr) {
        return FALSE;
    }
    found->sent = true;
    // Each send restarts reading from the beginning of the body.
    found->offset = 0;
    // Each send consumes one scripted entry; with none left, it completes Now.
    const Completion completion = sends_.empty() ? Completion::Now : sends_.front();
    if (!sends_.empty()) {
        sends_.pop_front();
    }
    switch (completion) {
        case Completion::Now:
            return TRUE;
        case Completion::ForceRetryNow:
            return Failed(ERROR_INTERNET_FORCE_RETRY, FALSE);
        case Completion::Pending:
        case Completion::ForceRetryPending: {
            // Pending later completes with success, and ForceRetryPending with
            // ERROR_INTERNET_FORCE_RETRY, both from the worker.
            const DWORD error = completion == Completion::Pending ? 0 : ERROR_INTERNET_FORCE_RETRY;
            Later(request, [error](Handle& sent) { Complete(sent, error == 0, error); });
            break;
        }
        // Never leaves the send pending until CloseHandle cancels it, when completeOnClose_ is
        // set.
        case Completion::Never:
            break;
    }
    // pending is set while the lock is still held, so the worker's Complete cannot run first and
    // find nothing to complete.
    found->pending = true;
    return Failed(ERROR_IO_PENDING, FALSE);
}

BOOL FakeWinInet::QueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* bufferLength,
                            DWORD*) {
    std::lock_guard guard(lock_);
    Handle* found = Find(request);
    if (Enter("HttpQueryInfo", std::to_string(level)) || found == nullptr) {
        return FALSE;
    }
    // Headers are readable once a send has begun, even one still pending.
    if (!found->sent) {
        return Failed(ERROR_INTERNET_INCORRECT_HANDLE_STATE, FALSE);
    }
    return platform::AnswerHttpQuery(head_, level, buffer, bufferLength);
}

BOOL FakeWinInet::ReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read) {
    std::lock_guard guard(lock_);
    Handle* found = Find(request);
    if (Enter("InternetReadFile") || found == nullptr) {
        return FALSE;
    }
    // Reads have no queue of scripted entries; a single mode applies to every read.
    if (reads_ == Completion::Now) {
        FillRead(*found, buffer, toRead, read);
        return TRUE;
    }
    found->pending = true;
    // The caller's buffer and count pointer are kept for the worker, so they must stay valid until
    // the completion notice.
    found->readBuffer = buffer;
    found->readSize = toRead;
    found->readCount = read;
    if (reads_ == Completion::Pending) {
        // The worker copies the data before signalling success, so the count is already written
        // when the callback runs.
        Later(request, [this](Handle& reading) {
            FillRead(reading, reading.readBuffer, reading.readSize, reading.readCount);
            Complete(reading, true, 0);
        });
    }
    return Failed(ERROR_IO_PENDING, FALSE);
}

BOOL FakeWinInet::CloseHandle(HINTERNET handle) {
    std::lock_guard guard(lock_);
    Handle* found = Find(handle);
    if (found == nullptr) {
        return FALSE;
    }
    // Close is logged, but a scripted failure for it is ignored; closing a known handle returns
    // TRUE.
    Enter("InternetCloseHandle", found->kind);
    if (completeOnClose_) {
        // The cancel notice goes out while the handle still exists; erasing it then makes the
        // worker skip any tasks still queued for it.
        Complete(*found, false, ERROR_INTERNET_OPERATION_CANCELLED);
    }
    // Closing a parent leaves its children in handles_; each handle must be closed on its own.
    handles_.erase(handle);
    return TRUE;
}

}  // namespace testsupport
