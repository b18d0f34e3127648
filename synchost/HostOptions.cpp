#include "synchost/HostOptions.h"

#include <algorithm>
#include <string_view>

#include "platform/net/HttpText.h"
#include "platform/net/UrlUserInfo.h"

namespace synchost {
namespace {

constexpr char kUnsoundServiceUrl[] =
    "--service-url needs a URL with a host (and a port of digits) and no \"@\" after it; "
    "write a \"#\", \"?\" or \"/\" of a user name or password as %23, %3F or %2F";
constexpr char kOtherScheme[] = "--service-url needs an http:// or https:// URL";
constexpr char kNoPort[] = "--service-url needs a port from 1 to 65535 after the host's \":\"";

// True when `text` begins with `prefix`, letters in any case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return platform::EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

// True when `url` begins with "http://" or "https://", in any case.
bool IsWebUrl(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// True when `destination` is a URL given where the folder goes, with "//" or without: it holds
// "://", begins with a web scheme ("http:", "https:", in any case), or its first part holds a
// user-info ("user:password@"). Made as folders, it would keep its password in their names.
bool IsUrlLike(std::string_view destination) {
    if (destination.find("://") != std::string_view::npos ||
        StartsWithNoCase(destination, "http:") || StartsWithNoCase(destination, "https:")) {
        return true;
    }
    const std::string_view first = destination.substr(0, destination.find('/'));
    const std::size_t colon = first.find(':');
    return colon != std::string_view::npos && first.find('@', colon) != std::string_view::npos;
}

// True unless the authority of `url` (a sound one) has a ":" with no port, or port 0, after it.
bool HasPortOrNone(std::string_view url) {
    const std::optional<platform::UrlUserInfoSpan> span = platform::FindUrlUserInfo(url);
    std::string_view hostPort =
        url.substr(span->HostStart(), span->authorityEnd - span->HostStart());
    if (hostPort.starts_with('[')) {
        hostPort.remove_prefix(std::min(hostPort.find(']'), hostPort.size()));
    }
    const std::size_t colon = hostPort.find(':');
    return colon == std::string_view::npos ||
           hostPort.substr(colon + 1).find_first_not_of('0') != std::string_view::npos;
}

// The error of a --service-url that cannot be one; empty when it can. The line does not show
// the URL.
std::string ServiceUrlError(std::string_view url) {
    if (!platform::HasSoundAuthority(url)) {
        return kUnsoundServiceUrl;
    }
    if (!IsWebUrl(url)) {
        return kOtherScheme;
    }
    return HasPortOrNone(url) ? std::string() : kNoPort;
}

// The value of option `name` at arguments[*index] when it is that option, moving *index past
// it; nullopt when the argument is another one. `error` is set when the value is missing or
// empty.
std::optional<std::string> OptionValue(std::string_view name, int count,
                                       const char* const* arguments, int* index,
                                       std::string& error) {
    const std::string_view argument = arguments[*index];
    std::string value;
    if (argument.starts_with(name) && argument.size() > name.size() &&
        argument[name.size()] == '=') {
        value = argument.substr(name.size() + 1);
    } else if (argument != name) {
        return std::nullopt;
    } else if (*index + 1 < count) {
        value = arguments[++*index];
    }
    if (value.empty()) {
        error = std::string(name) + " needs a value";
    }
    return value;
}

}  // namespace

std::optional<HostOptions> ParseHostOptions(int count, const char* const* arguments,
                                            std::string& error) {
    HostOptions options;
    bool hasDestination = false;
    for (int i = 0; i < count && error.empty(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--allow-mass-delete") {
            options.allowMassDelete = true;
        } else if (auto url = OptionValue("--service-url", count, arguments, &i, error)) {
            options.serviceUrl = *url;
            options.serviceUrlArguments.push_back(i);
        } else if (auto file = OptionValue("--password-file", count, arguments, &i, error)) {
            options.passwordFile = *file;
        } else if (auto target = OptionValue("--location", count, arguments, &i, error)) {
            options.target = *target;
        } else if (argument.starts_with("-") && argument != "-") {
            error = "unknown option " + std::string(argument);
        } else if (hasDestination) {
            error = "one destination folder only";
        } else if (argument.empty()) {
            error = "an empty destination folder";
        } else if (IsUrlLike(argument)) {
            error = "the destination folder is a URL; give the service's URL with --service-url";
        } else {
            options.destination = argument;
            hasDestination = true;
        }
    }
    if (error.empty() && !hasDestination && !options.help) {
        error = "no destination folder";
    }
    if (error.empty() && !options.passwordFile.empty() && options.serviceUrl.empty()) {
        error = "--password-file needs a --service-url";
    }
    // Before the URL is kept or logged anywhere.
    if (error.empty() && !options.serviceUrl.empty()) {
        error = ServiceUrlError(options.serviceUrl);
    }
    return error.empty() ? std::optional(options) : std::nullopt;
}

const char* HostUsage() {
    return "usage: kivo-sync-host [--service-url URL] [--password-file FILE] [--location TARGET]\n"
           "                      [--allow-mass-delete] DEST\n"
           "\n"
           "Syncs the HPRM repository at URL into the folder DEST, both ways, in one run.\n"
           "Without --service-url it serves a small seeded fake ServiceAPI of its own.\n"
           "URL signs in as its user (http://user@server/...) with the password that\n"
           "$KIVO_SERVICE_PASSWORD holds, or the first line of FILE (a file that no one but\n"
           "its owner can open); one typed in URL (http://user:password@server/...) can be\n"
           "seen by other users of this computer until the program starts.\n"
           "TARGET is the target part of the root location (default classification=top).\n"
           "A local deletion of more than half of the held documents (at least 10), or of all\n"
           "of them, is held back and the run exits 1; --allow-mass-delete sends it.\n"
           "Exit status: 0 done, 1 an item or folder failed, 2 usage or set-up error.\n";
}

}  // namespace synchost
