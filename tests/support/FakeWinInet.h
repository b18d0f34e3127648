#pragma once
// A scripted table of the Internet API (platform/WinInetApi.h), installed for the life of the
// object: operations complete at once, go pending and complete from the fake's own thread,
// ask for a forced retry, fail with a chosen last error, or never complete. Every request
// answers the same scripted reply. Notices are delivered under the fake's lock: the status
// callback must not call the fake.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpReplyHead.h"
#include "platform/net/WinInetApi.h"

namespace testsupport {

class FakeWinInet final : public platform::WinInetApi {
public:
    enum class Completion {
        Now,                // succeeds before the call returns
        Pending,            // ERROR_IO_PENDING, then success from the fake's thread
        ForceRetryNow,      // fails at once with ERROR_INTERNET_FORCE_RETRY
        ForceRetryPending,  // ERROR_IO_PENDING, then ERROR_INTERNET_FORCE_RETRY
        Never,              // ERROR_IO_PENDING and nothing more (until the handle is closed)
    };

    FakeWinInet();
    ~FakeWinInet() override;
    FakeWinInet(const FakeWinInet&) = delete;
    FakeWinInet& operator=(const FakeWinInet&) = delete;

    void SetReply(platform::HttpReplyHead head, std::string body);
    // How the next sends complete, in order; later ones complete Now.
    void ScriptSends(std::vector<Completion> sends);
    // How connections, requests and reads are made (Now, Pending or Never).
    void SetConnect(Completion completion) { connect_ = completion; }
    void SetOpenRequest(Completion completion) { openRequest_ = completion; }
    void SetReads(Completion completion) { reads_ = completion; }
    // Whether closing a handle completes its pending operation with
    // ERROR_INTERNET_OPERATION_CANCELLED (the default) or leaves it without notice.
    void SetCompleteOnClose(bool complete) { completeOnClose_ = complete; }
    // Makes the call of that name ("InternetOpen", "HttpSendRequest", ...) fail at once with
    // `error` as the last error.
    void Fail(const std::string& call, DWORD error);

    // The calls so far by name; "InternetCloseHandle session|connection|request".
    std::vector<std::string> Calls() const;
    size_t OpenHandles() const;

    HINTERNET Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass,
                   DWORD flags) override;
    INTERNET_STATUS_CALLBACK SetStatusCallback(HINTERNET handle,
                                               INTERNET_STATUS_CALLBACK callback) override;
    BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) override;
    HINTERNET Connect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                      LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) override;
    HINTERNET OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                          LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags,
                          DWORD_PTR context) override;
    BOOL AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length,
                           DWORD modifiers) override;
    BOOL SendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                     DWORD optionalLength) override;
    BOOL QueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* bufferLength,
                   DWORD* index) override;
    BOOL ReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read) override;
    BOOL CloseHandle(HINTERNET handle) override;

private:
    struct Handle;

    // Records the call (and `detail`); true, with the last error set, when it is to fail.
    // Lock held.
    bool Enter(const std::string& call, const std::string& detail = "");
    Handle* Find(HINTERNET handle);
    // A new handle of `kind` under `parent`, announced now or from the fake's thread.
    HINTERNET Create(const char* kind, HINTERNET parent, DWORD_PTR context, Completion completion);
    // Runs `task` on the fake's thread, under the lock, if `handle` is still open then.
    void Later(HINTERNET handle, std::function<void(Handle&)> task);
    // Ends a pending operation of `handle` with `succeeded` / `error` (lock held).
    static void Complete(Handle& handle, bool succeeded, DWORD error);
    static void Notify(Handle& handle, DWORD status, DWORD_PTR result, DWORD error);
    // Copies the next body bytes into the pending or given read (lock held).
    void FillRead(Handle& handle, void* buffer, DWORD size, DWORD* read);
    void Work();

    platform::WinInetApi* previous_;
    mutable std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::pair<HINTERNET, std::function<void(Handle&)>>> tasks_;
    bool stopping_ = false;
    std::map<HINTERNET, std::unique_ptr<Handle>> handles_;
    std::vector<std::string> calls_;
    std::map<std::string, DWORD> failures_;
    platform::HttpReplyHead head_;
    std::string body_;
    std::deque<Completion> sends_;
    Completion connect_ = Completion::Now;
    Completion openRequest_ = Completion::Now;
    Completion reads_ = Completion::Now;
    bool completeOnClose_ = true;
    std::thread worker_;
};

}  // namespace testsupport
