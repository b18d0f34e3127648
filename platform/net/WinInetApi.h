#pragma once
// The table behind the Internet API's calls (platform/WinInet.h): one replaceable object, so
// that tests can script outcomes the real transfers never show. The real table sends over
// libcurl (platform/CurlInternet.h) until SetWinInetApi installs another.

#include "platform/net/WinInetTypes.h"

namespace platform {

class WinInetApi {
public:
    virtual ~WinInetApi() = default;

    virtual HINTERNET Open(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass,
                           DWORD flags) = 0;
    virtual INTERNET_STATUS_CALLBACK SetStatusCallback(HINTERNET handle,
                                                       INTERNET_STATUS_CALLBACK callback) = 0;
    virtual BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) = 0;
    virtual HINTERNET Connect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                              LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) = 0;
    virtual HINTERNET OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName,
                                  LPCWSTR version, LPCWSTR referrer, LPCWSTR* acceptTypes,
                                  DWORD flags, DWORD_PTR context) = 0;
    virtual BOOL AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length,
                                   DWORD modifiers) = 0;
    virtual BOOL SendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                             void* optional, DWORD optionalLength) = 0;
    virtual BOOL QueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* bufferLength,
                           DWORD* index) = 0;
    virtual BOOL ReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read) = 0;
    virtual BOOL CloseHandle(HINTERNET handle) = 0;
};

WinInetApi& CurrentWinInetApi();
// Makes `api` (not owned; null for the real table) the current table and returns the one it
// replaces (null when that was the real table).
WinInetApi* SetWinInetApi(WinInetApi* api);

}  // namespace platform
