#include "platform/system/WideStdio.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "platform/system/PosixFile.h"

// Opens a binary stdio stream for a UTF-16 path. A PosixFile opens the descriptor, fdopen wraps
// it, and the PosixFile gives it up only once the stream holds it.
int _wfopen_s(std::FILE** file, const char16_t* path, const char16_t* mode) {
    if (file == nullptr) {
        return EINVAL;
    }
    *file = nullptr;
    const std::u16string_view kind = mode == nullptr ? u"" : mode;
    if (path == nullptr || (kind != u"rb" && kind != u"wb")) {
        return EINVAL;
    }
    const bool writing = kind == u"wb";
    const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW : O_RDONLY;
    // The 0600 mode only matters when "wb" creates the file.
    platform::PosixFile opened = platform::PosixFile::Open(path, flags, 0600);
    if (!opened.IsOpen()) {
        return errno;
    }
    *file = fdopen(opened.Descriptor(), writing ? "wb" : "rb");
    if (*file == nullptr) {
        return errno;
    }
    // Released only after fdopen succeeds, so from here on the stream alone holds the descriptor.
    static_cast<void>(opened.Release());
    return 0;
}
