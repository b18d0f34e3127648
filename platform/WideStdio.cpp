/*
 * Opens a file in "rb" or "wb" mode only: it converts the UTF-16 path to a native one, opens a
 * descriptor and wraps it in a stdio stream, answering errno numbers on failure.
 */
#include "platform/WideStdio.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/PosixFile.h"
#include "platform/UniqueFd.h"

int _wfopen_s(std::FILE** file, const char16_t* path, const char16_t* mode) {
    if (file == nullptr) {
        return EINVAL;
    }
    *file = nullptr;
    // A null mode becomes empty and is rejected below.
    const std::u16string_view kind = mode == nullptr ? u"" : mode;
    std::string native;
    if (path == nullptr || (kind != u"rb" && kind != u"wb") ||
        !platform::NativePath(path, native)) {
        return EINVAL;
    }
    const bool writing = kind == u"wb";
    const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW : O_RDONLY;
    platform::UniqueFd opened;
    do {
        // New files get mode 0600, and O_NOFOLLOW makes a write refuse a symbolic link as the last
        // path part; an open interrupted by a signal is retried.
        opened.Reset(::open(native.c_str(), flags | O_CLOEXEC, 0600));
    } while (!opened.Valid() && errno == EINTR);
    if (!opened.Valid()) {
        return errno;
    }
    *file = fdopen(opened.Get(), writing ? "wb" : "rb");
    if (*file == nullptr) {
        return errno;
    }
    // From here the stream owns the descriptor. If fdopen fails, the UniqueFd closes it, after
    // errno has already been read for the return value.
    static_cast<void>(opened.Release());
    return 0;
}
