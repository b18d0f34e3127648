/*
 * Adds a password given apart from the service URL, taken from an environment variable or a
 * private file, to that URL's user info, percent-encoded. A password given both ways, or both in
 * the URL and apart from it, fails with a message in `error`. BlankUrlPassword overwrites a URL's
 * password in place with asterisks.
 */
#include "synchost/ServicePassword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/net/UrlUserInfo.h"
#include "platform/system/PosixFile.h"

namespace synchost {
namespace {

// Only this many bytes of the password file are read; anything past them is ignored before the
// first line is taken.
constexpr std::size_t kLongestFile = 65536;

// `text` with every byte but the unreserved ones of a URL written "%XX".
std::string PercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only letters, digits and "-._~" pass unchanged; `byte` is passed instead of `c` so a
        // negative char never reaches std::isalnum.
        if (std::isalnum(byte) != 0 || std::string_view("-._~").find(c) != std::string_view::npos) {
            out += c;
        } else {
            // High nibble, then low nibble: '@' (0x40) becomes "%40", so "p@ss" is written
            // "p%40ss".
            out += {'%', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return out;
}

// The first line of the file at `path`; nullopt with `error` when it is no regular file of the
// user's that no one else can open, or cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then rejects it as not
    // a regular file.
    const platform::PosixFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &status) != 0) {
        error = "--password-file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = "--password-file " + path +
                " must be a file of this user that no one else can open (chmod 600)";
        return std::nullopt;
    }
    std::string text(kLongestFile, '\0');
    const ssize_t got = file.ReadFully(text.data(), text.size());
    if (got < 0) {
        error = "--password-file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    // find gives npos when there is no newline, so std::min keeps the whole text.
    text.resize(std::min(text.find('\n'), text.size()));
    // Drops the '\r' of a CRLF line end, so "pw\r\n" yields "pw".
    if (text.ends_with('\r')) {
        text.pop_back();
    }
    return text;
}

// The password given apart from the URL (empty when none); nullopt with `error`.
std::optional<std::string> GivenPassword(const std::string& file, std::string& error) {
    const char* variable = std::getenv(kServicePasswordVariable);
    // A set but empty variable counts as no password.
    const bool inVariable = variable != nullptr && *variable != '\0';
    if (file.empty()) {
        return std::string(inVariable ? variable : "");
    }
    if (inVariable) {
        error = std::string("--password-file and $") + kServicePasswordVariable +
                " both give a password; give it one way";
        return std::nullopt;
    }
    return ReadPasswordFile(file, error);
}

}  // namespace

std::optional<std::string> WithServicePassword(const std::string& url, const std::string& file,
                                               std::string& error) {
    const std::optional<std::string> password = GivenPassword(file, error);
    if (!password || password->empty()) {
        // No password leaves the URL as it is; a failure passes on nullopt with `error` already
        // set.
        return password ? std::optional(url) : std::nullopt;
    }
    const std::optional<platform::UrlUserInfoSpan> span = platform::FindUrlUserInfo(url);
    std::string with = url;
    // A URL without a user-info span is returned without the password.
    if (!span) {
        return with;
    }
    // No '@': an empty user name and the password go in where the span starts, as ":pw@".
    if (span->at == std::string::npos) {
        return with.insert(span->start, ":" + PercentEncoded(*password) + "@");
    }
    // A colon before the '@' means the URL already carries a password.
    if (url.find(':', span->start) < span->at) {
        error =
            "--service-url holds a password, and a password is given apart from it; give it "
            "one way";
        return std::nullopt;
    }
    // The password goes after the user name, just before the '@'.
    return with.insert(span->at, ":" + PercentEncoded(*password));
}

void BlankUrlPassword(char* text) {
    const std::string_view view(text);
    const std::optional<platform::UrlUserInfoSpan> span = platform::FindUrlUserInfo(view);
    if (!span || span->at == std::string_view::npos) {
        return;
    }
    const std::size_t colon = view.find(':', span->start);
    if (colon < span->at) {
        // Only the characters between the colon and '@' are replaced, so the text keeps its
        // length.
        std::fill(text + colon + 1, text + span->at, '*');
    }
}

}  // namespace synchost
