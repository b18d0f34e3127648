/*
 * Declares the Internet API table implemented over libcurl as a final WinInetApi subclass with one
 * shared instance; each override takes the arguments of the Internet API call it implements, and
 * the implementation ignores some of them.
 */
#pragma once
// The real table of the Internet API (platform/WinInet.h describes it), over libcurl.

#include "platform/net/WinInetApi.h"

namespace platform {

// Being final, no class can derive from this table and change its overrides.
class CurlInternet final : public WinInetApi {
public:
    // A function-local static, built on the first call and shared by every caller after.
    static CurlInternet& Instance();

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
};

}  // namespace platform
