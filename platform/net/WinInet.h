#pragma once
// The asynchronous Internet API: sessions, connections and HTTP requests as handles, with a
// status callback. Every call goes to the current table (platform/WinInetApi.h); what follows
// describes the real one, over libcurl.
//
// - Only asynchronous sessions (INTERNET_FLAG_ASYNC). A handle inherits its parent's status
//   callback and options when it is created. Notices go to handles with a non-zero context:
//   HANDLE_CREATED on the calling thread before InternetConnectW and HttpOpenRequestW return,
//   REQUEST_COMPLETE from the transfer's thread, and only for an operation that reported
//   ERROR_IO_PENDING.
// - HttpSendRequestW goes pending until the final reply's headers are in. InternetReadFile
//   answers at once from the bytes already received (possibly fewer than asked; 0 at the end
//   of the body), else goes pending and writes the count when bytes, the end or a failure
//   come. The body passes through a bounded buffer: the transfer waits while it is full.
// - With INTERNET_OPTION_HTTP_DECODING a gzip or deflate body is decoded and its
//   Content-Encoding header hidden; other encodings stay as sent.
// - InternetCloseHandle on a request with a pending operation completes it with
//   ERROR_INTERNET_OPERATION_CANCELLED during the close (on the closing thread); no notice
//   comes after the close returns. Closing a session or connection leaves its children open.
// - A failure returns FALSE or null with the thread's last error set (never 0).

#include "platform/net/WinInetTypes.h"

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass,
                        DWORD flags);
// The callback it replaces (null when none); INTERNET_INVALID_STATUS_CALLBACK on failure.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle,
                                                    INTERNET_STATUS_CALLBACK callback);
// Options as 4-byte values: INTERNET_OPTION_HTTP_DECODING (BOOL), INTERNET_OPTION_SEND_TIMEOUT
// and INTERNET_OPTION_RECEIVE_TIMEOUT (milliseconds; the transfer fails with
// ERROR_INTERNET_TIMEOUT after the longer of the two passes with no byte moving).
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, void* buffer, DWORD length);
// Port 0: the scheme's default. No network traffic until a request is sent. A `user` (not
// null or empty) and `password` answer the server's sign-in challenge of any scheme; without
// them a Negotiate challenge is answered with the signed-on user's Kerberos ticket.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
// `objectName` is the path and query as they go on the wire; INTERNET_FLAG_SECURE makes it
// https. The accept types become one Accept header; the session's agent the User-Agent.
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// "Name: value" lines separated by CRLF (`length` (DWORD)-1: up to the NUL). ADD appends;
// REPLACE replaces the header of that name, and with ADD adds it when absent.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
// Sends the request without extra headers or body (anything else: ERROR_INVALID_PARAMETER);
// may be called again on the same request, which then starts over.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                      DWORD optionalLength);
// Once the reply's headers are in (before: ERROR_INTERNET_INCORRECT_HANDLE_STATE):
// HTTP_QUERY_STATUS_CODE (as text, or with HTTP_QUERY_FLAG_NUMBER as a DWORD),
// HTTP_QUERY_STATUS_TEXT, HTTP_QUERY_RAW_HEADERS_CRLF, HTTP_QUERY_CONTENT_ENCODING,
// HTTP_QUERY_RETRY_AFTER and HTTP_QUERY_CUSTOM (the buffer holds the header's name on entry).
// Texts are UTF-16 with a NUL; *bufferLength is in bytes: on success the bytes written
// without the NUL, on ERROR_INSUFFICIENT_BUFFER the bytes needed with it. A missing header:
// ERROR_HTTP_HEADER_NOT_FOUND. `index` must be null or point to 0 (the first occurrence).
BOOL HttpQueryInfoW(HINTERNET request, DWORD level, void* buffer, DWORD* bufferLength,
                    DWORD* index);
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read);
BOOL InternetCloseHandle(HINTERNET handle);
// Splits an http or https URL (`length` 0: up to the NUL); see URL_COMPONENTSW. Other
// schemes: ERROR_INTERNET_UNRECOGNIZED_SCHEME; no host: ERROR_INTERNET_INVALID_URL.
BOOL InternetCrackUrlW(LPCWSTR url, DWORD length, DWORD flags, URL_COMPONENTSW* components);

// The platform's user-agent text, narrow, into `buffer` of *size bytes (NUL included).
// E_OUTOFMEMORY with *size set to the bytes needed when it does not fit; `option` must be 0.
HRESULT ObtainUserAgentString(DWORD option, LPSTR buffer, DWORD* size);
