#include "synchost/HostOptions.h"

#include <string_view>

#include "platform/net/UrlUserInfo.h"

namespace synchost {
namespace {

constexpr char kUnsoundServiceUrl[] =
    "--service-url needs a URL with a host (and a port of digits) and no \"@\" after it; "
    "write a \"#\", \"?\" or \"/\" of a user name or password as %23, %3F or %2F";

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
        } else if (auto target = OptionValue("--location", count, arguments, &i, error)) {
            options.target = *target;
        } else if (argument.starts_with("-") && argument != "-") {
            error = "unknown option " + std::string(argument);
        } else if (hasDestination) {
            error = "one destination folder only";
        } else if (argument.empty()) {
            error = "an empty destination folder";
        } else {
            options.destination = argument;
            hasDestination = true;
        }
    }
    if (error.empty() && !hasDestination && !options.help) {
        error = "no destination folder";
    }
    // Before the URL is kept or logged anywhere; the line does not show it.
    if (error.empty() && !options.serviceUrl.empty() &&
        !platform::HasSoundAuthority(options.serviceUrl)) {
        error = kUnsoundServiceUrl;
    }
    return error.empty() ? std::optional(options) : std::nullopt;
}

const char* HostUsage() {
    return "usage: kivo-sync-host [--service-url URL] [--location TARGET] [--allow-mass-delete] "
           "DEST\n"
           "\n"
           "Syncs the HPRM repository at URL into the folder DEST, both ways, in one run.\n"
           "Without --service-url it serves a small seeded fake ServiceAPI of its own.\n"
           "TARGET is the target part of the root location (default classification=top).\n"
           "A local deletion of more than half of the held documents (at least 10), or of all\n"
           "of them, is held back and the run exits 1; --allow-mass-delete sends it.\n"
           "Exit status: 0 done, 1 an item or folder failed, 2 usage or set-up error.\n";
}

}  // namespace synchost
