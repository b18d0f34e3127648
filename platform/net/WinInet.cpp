#include "platform/net/WinInet.h"

#include <sys/utsname.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/LastError.h"
#include "platform/net/HttpText.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/net/WinInetApi.h"

namespace {

struct CrackedUrl {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::u16string_view host;
    INTERNET_PORT port = 0;
};

bool IsDigits(std::u16string_view text) {
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return !text.empty();
}

INTERNET_SCHEME SchemeOf(std::u16string_view name) {
    std::string narrow;
    for (const char16_t c : name) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    if (platform::EqualsAsciiNoCase(narrow, "http")) {
        return INTERNET_SCHEME_HTTP;
    }
    return platform::EqualsAsciiNoCase(narrow, "https") ? INTERNET_SCHEME_HTTPS
                                                        : INTERNET_SCHEME_UNKNOWN;
}

// The scheme, host and port of an http or https URL; the error number when it is none.
DWORD Crack(std::u16string_view url, CrackedUrl& out) {
    const size_t separator = url.find(u"://");
    if (separator == std::u16string_view::npos) {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    out.scheme = SchemeOf(url.substr(0, separator));
    if (out.scheme == INTERNET_SCHEME_UNKNOWN) {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    const platform::UrlUserInfoSpan span = *platform::FindUrlUserInfo(url, separator);
    std::u16string_view authority =
        url.substr(span.HostStart(), span.authorityEnd - span.HostStart());
    std::u16string_view port;
    if (authority.starts_with(u'[')) {
        const size_t close = authority.find(u']');
        if (close == std::u16string_view::npos) {
            return ERROR_INTERNET_INVALID_URL;
        }
        out.host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && !authority.starts_with(u':')) {
            return ERROR_INTERNET_INVALID_URL;
        }
        port = authority.empty() ? authority : authority.substr(1);
    } else {
        const size_t colon = authority.find(u':');
        out.host = authority.substr(0, colon);
        port = colon == std::u16string_view::npos ? u"" : authority.substr(colon + 1);
    }
    unsigned long number = out.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                               : INTERNET_DEFAULT_HTTP_PORT;
    if (!port.empty()) {
        if (!IsDigits(port) || port.size() > 5 ||
            (number = std::stoul(std::string(port.begin(), port.end()))) > 65535) {
            return ERROR_INTERNET_INVALID_URL;
        }
    }
    out.port = static_cast<INTERNET_PORT>(number);
    return out.host.empty() ? ERROR_INTERNET_INVALID_URL : 0;
}

// Hands the host name out as URL_COMPONENTSW says; the error number, or 0.
DWORD GiveHostName(std::u16string_view host, URL_COMPONENTSW& components) {
    if (components.dwHostNameLength == 0) {
        return 0;
    }
    if (components.lpszHostName == nullptr) {
        components.lpszHostName = const_cast<LPWSTR>(host.data());
        components.dwHostNameLength = static_cast<DWORD>(host.size());
        return 0;
    }
    if (components.dwHostNameLength < host.size() + 1) {
        components.dwHostNameLength = static_cast<DWORD>(host.size() + 1);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(components.lpszHostName, host.data(), host.size() * sizeof(char16_t));
    components.lpszHostName[host.size()] = u'\0';
    components.dwHostNameLength = static_cast<DWORD>(host.size());
    return 0;
}

std::string UserAgentText() {
    utsname system{};
    const std::string machine = uname(&system) == 0 ? system.machine : "unknown";
    return "Mozilla/5.0 (X11; Linux " + machine + ")";
}

}  // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass,
                        DWORD flags) {
    return platform::CurrentWinInetApi().Open(agent, accessType, proxy, bypass, flags);
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle,
                                                    INTERNET_STATUS_CALLBACK callback) {
    return platform::CurrentWinInetApi().SetStatusCallback(handle, callback);
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, void* buffer, DWORD length) {
    return platform::CurrentWinInetApi().SetOption(handle, option, buffer, length);
}

HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
    return platform::CurrentWinInetApi().Connect(session, server, port, user, password, service,
                                                 flags, context);
}

HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    return platform::CurrentWinInetApi().OpenRequest(connection, verb, objectName, version,
                                                     referrer, acceptTypes, flags, context);
}

BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
    return platform::CurrentWinInetApi().AddRequestHeaders(request, headers, length, modifiers);
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional,
                      DWORD optionalLength) {
    return platform::CurrentWinInetApi().SendRequest(request, headers, headersLength, optional,
                                                     optionalLength);
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD level, void* buffer, DWORD* bufferLength,
                    DWORD* index) {
    return platform::CurrentWinInetApi().QueryInfo(request, level, buffer, bufferLength, index);
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read) {
    return platform::CurrentWinInetApi().ReadFile(request, buffer, toRead, read);
}

BOOL InternetCloseHandle(HINTERNET handle) {
    return platform::CurrentWinInetApi().CloseHandle(handle);
}

BOOL InternetCrackUrlW(LPCWSTR url, DWORD length, DWORD, URL_COMPONENTSW* components) {
    if (url == nullptr || components == nullptr ||
        components->dwStructSize != sizeof(URL_COMPONENTSW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view text =
        length == 0 ? std::u16string_view(url) : std::u16string_view(url, length);
    CrackedUrl cracked;
    DWORD error = Crack(text, cracked);
    if (error == 0) {
        components->nScheme = cracked.scheme;
        components->nPort = cracked.port;
        components->dwSchemeLength = components->dwUserNameLength = 0;
        components->dwPasswordLength = components->dwUrlPathLength = 0;
        components->dwExtraInfoLength = 0;
        error = GiveHostName(cracked.host, *components);
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

HRESULT ObtainUserAgentString(DWORD option, LPSTR buffer, DWORD* size) {
    static const std::string text = UserAgentText();
    if (option != 0 || size == nullptr || (buffer == nullptr && *size != 0)) {
        return E_INVALIDARG;
    }
    if (*size < text.size() + 1) {
        *size = static_cast<DWORD>(text.size() + 1);
        return E_OUTOFMEMORY;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = static_cast<DWORD>(text.size() + 1);
    return S_OK;
}
