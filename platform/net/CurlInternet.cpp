/*
 * Implements the Internet API calls over handle objects: Open makes a session, Connect a
 * connection under a session, OpenRequest a request under a connection, and each call first
 * resolves its handle to an object of the kind it needs. Options, the status callback and closing
 * work on any kind; headers, sending, queries and reads only on requests, whose object does the
 * work. Connection and request handles announce HANDLE_CREATED once made; the session does not go
 * through that path.
 */
#include "platform/net/CurlInternet.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/LastError.h"
#include "platform/net/HttpText.h"
#include "platform/net/InternetRequest.h"
#include "platform/text/CodePage.h"

namespace platform {
namespace {

// The handle's object when it is of `kind`; null with the last error set otherwise.
InternetHandle* HandleOf(HINTERNET handle, InternetHandle::Kind kind) {
    // A handle that resolves to no object returns null here without a new error being set.
    auto* object = HandleObject<InternetHandle>(handle);
    if (object != nullptr && object->HandleKind() != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return object;
}

InternetRequest* RequestOf(HINTERNET handle) {
    // The static_cast rests on the rule that only InternetRequest objects carry Kind::Request.
    return static_cast<InternetRequest*>(HandleOf(handle, InternetHandle::Kind::Request));
}

// The new handle, after its HANDLE_CREATED notice.
HINTERNET Created(std::unique_ptr<InternetHandle> object) {
    // The reference is taken before the object moves into MakeHandle, so the notice can go out
    // once the handle exists and carry its own value.
    InternetHandle& created = *object;
    HINTERNET handle = MakeHandle(std::move(object));
    created.Notify(handle, INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(handle), 0);
    return handle;
}

std::string Text(LPCWSTR text) {
    return text == nullptr ? std::string() : Utf16ToUtf8(text);
}

std::string RequestUrlOf(const InternetEndpoint& endpoint, LPCWSTR objectName, bool secure) {
    const INTERNET_PORT defaultPort =
        secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const bool literal = endpoint.host.find(u':') != std::u16string::npos;
    std::u16string url = secure ? u"https://" : u"http://";
    url += literal ? u"[" + endpoint.host + u"]" : endpoint.host;
    if (endpoint.port != 0 && endpoint.port != defaultPort) {
        const std::string port = std::to_string(endpoint.port);
        url += u':';
        url.append(port.begin(), port.end());
    }
    const std::u16string path = objectName == nullptr ? u"" : objectName;
    // A missing or relative object name gets a leading slash, so a null name yields the root path.
    url += path.starts_with(u'/') ? path : u"/" + path;
    return RequestUrl(url);
}

std::string AcceptHeader(LPCWSTR* acceptTypes) {
    std::string accept;
    for (; acceptTypes != nullptr && *acceptTypes != nullptr; ++acceptTypes) {
        accept += (accept.empty() ? "" : ", ") + Text(*acceptTypes);
    }
    return accept;
}

}  // namespace

CurlInternet& CurlInternet::Instance() {
    static CurlInternet instance;
    return instance;
}

HINTERNET CurlInternet::Open(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD flags) {
    // Only asynchronous sessions are supported; the access type, proxy and bypass list are
    // ignored, and the agent text is kept in the session's endpoint for its connections.
    if ((flags & INTERNET_FLAG_ASYNC) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return MakeHandle(
        std::make_unique<InternetHandle>(InternetHandle::Kind::Session, nullptr, 0,
                                         InternetEndpoint{Text(agent), u"", 0, std::nullopt}));
}

INTERNET_STATUS_CALLBACK CurlInternet::SetStatusCallback(HINTERNET handle,
                                                         INTERNET_STATUS_CALLBACK callback) {
    auto* object = HandleObject<InternetHandle>(handle);
    return object == nullptr ? INTERNET_INVALID_STATUS_CALLBACK : object->SetCallback(callback);
}

BOOL CurlInternet::SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) {
    auto* object = HandleObject<InternetHandle>(handle);
    if (object == nullptr) {
        return FALSE;
    }
    DWORD value = 0;
    DWORD error = 0;
    // The option is checked before the buffer, so an unknown option reports invalid option even
    // with a bad length.
    if (option != INTERNET_OPTION_HTTP_DECODING && option != INTERNET_OPTION_SEND_TIMEOUT &&
        option != INTERNET_OPTION_RECEIVE_TIMEOUT) {
        error = ERROR_INTERNET_INVALID_OPTION;
    } else if (buffer == nullptr || length != sizeof value) {
        error = ERROR_INTERNET_BAD_OPTION_LENGTH;
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    // Copies the DWORD out rather than casting the buffer, so its alignment does not matter.
    std::memcpy(&value, buffer, sizeof value);
    InternetOptions& options = object->Options();
    if (option == INTERNET_OPTION_HTTP_DECODING) {
        options.decoding = value != 0;
    } else {
        (option == INTERNET_OPTION_SEND_TIMEOUT ? options.sendTimeout : options.receiveTimeout) =
            value;
    }
    return TRUE;
}

HINTERNET CurlInternet::Connect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                                LPCWSTR password, DWORD service, DWORD, DWORD_PTR context) {
    const InternetHandle* parent = HandleOf(session, InternetHandle::Kind::Session);
    if (parent == nullptr) {
        return nullptr;
    }
    // Only HTTP with a non-empty server name is accepted; the flags are ignored, and port 0 passes
    // through to mean the default port in request URLs.
    if (server == nullptr || *server == u'\0' || service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A user or a password given, empty or not, is the connection's own.
    std::optional<UrlCredentials> credentials;
    if (user != nullptr || password != nullptr) {
        credentials =
            UrlCredentials{user != nullptr ? user : u"", password != nullptr ? password : u""};
    }
    InternetEndpoint endpoint{parent->Endpoint().agent, server, port, std::move(credentials)};
    return Created(std::make_unique<InternetHandle>(InternetHandle::Kind::Connection, parent,
                                                    context, std::move(endpoint)));
}

HINTERNET CurlInternet::OpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR,
                                    LPCWSTR, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    const InternetHandle* parent = HandleOf(connection, InternetHandle::Kind::Connection);
    if (parent == nullptr) {
        return nullptr;
    }
    // A null verb means GET; an empty method back from RequestMethod means the verb was rejected.
    const std::string method = RequestMethod(verb == nullptr ? u"GET" : verb);
    if (method.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    InternetRequest::Headers headers;
    if (!parent->Endpoint().agent.empty()) {
        headers.emplace_back("User-Agent", parent->Endpoint().agent);
    }
    if (const std::string accept = AcceptHeader(acceptTypes); !accept.empty()) {
        headers.emplace_back("Accept", accept);
    }
    // The version and referrer are ignored; INTERNET_FLAG_SECURE alone chooses https.
    const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
    return Created(std::make_unique<InternetRequest>(
        *parent, context, method, RequestUrlOf(parent->Endpoint(), objectName, secure),
        std::move(headers)));
}

BOOL CurlInternet::AddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length,
                                     DWORD modifiers) {
    InternetRequest* object = RequestOf(request);
    if (object == nullptr) {
        return FALSE;
    }
    if (headers == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of all ones means the text runs to its terminator.
    const std::u16string_view text = length == static_cast<DWORD>(-1)
                                         ? std::u16string_view(headers)
                                         : std::u16string_view(headers, length);
    return object->AddHeaders(text, modifiers);
}

BOOL CurlInternet::SendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                               void* optional, DWORD optionalLength) {
    InternetRequest* object = RequestOf(request);
    if (object == nullptr) {
        return FALSE;
    }
    // Only a bare send is supported: extra headers or body data here fail with invalid parameter.
    if (headers != nullptr || headersLength != 0 || optional != nullptr || optionalLength != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return object->Send(request);
}

BOOL CurlInternet::QueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* bufferLength,
                             DWORD* index) {
    const InternetRequest* object = RequestOf(request);
    if (object == nullptr) {
        return FALSE;
    }
    // Only the first instance of a header can be queried; a null index counts as 0.
    if (index != nullptr && *index != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return object->Query(level, buffer, bufferLength);
}

BOOL CurlInternet::ReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read) {
    InternetRequest* object = RequestOf(request);
    return object != nullptr && object->Read(buffer, toRead, read);
}

BOOL CurlInternet::CloseHandle(HINTERNET handle) {
    auto* object = HandleObject<InternetHandle>(handle);
    if (object == nullptr) {
        return FALSE;
    }
    // Close runs while the handle still resolves to its object; the global CloseHandle then
    // releases the handle itself.
    object->Close(handle);
    return ::CloseHandle(handle);
}

}  // namespace platform
