/*
 * Finds the Documents folder from the environment, treats an empty variable as unset, and converts
 * the UTF-8 path to UTF-16.
 */
#include "platform/KnownFolders.h"

#include <stdlib.h>

#include "platform/CodePage.h"

namespace platform {

std::u16string DocumentsFolder() {
    if (const char* documents = getenv("XDG_DOCUMENTS_DIR"); documents != nullptr && *documents) {
        return Utf8ToUtf16(documents);
    }
    if (const char* home = getenv("HOME"); home != nullptr && *home) {
        std::string path(home);
        // back() is safe because *home was checked non-empty; "/home/u" and "/home/u/" both give
        // "/home/u/Documents".
        if (path.back() != '/') {
            path += '/';
        }
        return Utf8ToUtf16(path + "Documents");
    }
    return {};
}

}  // namespace platform
