/*
 * Answers folder queries from environment variables and accepts only absolute values. Results are
 * written through CopyOut, which returns the length written or, when the buffer is null or too
 * small, the size needed including the NUL.
 */
#include "platform/system/SystemFolders.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"

namespace {

// The value of an environment variable when it is an absolute path; empty otherwise.
std::u16string AbsolutePathVariable(const char* name) {
    const char* value = std::getenv(name);
    // A relative or empty value is treated as if the variable were unset.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return platform::Utf8ToUtf16(value);
}

// Copies `text` and a NUL when it fits; the length written, else the size needed.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
    // Example: a 4-character text with size 4 writes nothing and returns 5; with size 5 it writes
    // 4 characters and a NUL and returns 4.
    if (buffer == nullptr || text.size() >= size) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    std::u16string path = AbsolutePathVariable("TMPDIR");
    if (path.empty()) {
        path = u"/tmp";
    }
    if (path.back() != u'/') {
        path += u'/';
    }
    return CopyOut(path, buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    // An unset variable gives the default, but a variable that is set to something not absolute is
    // an error and does not fall back.
    if (std::getenv(SystemDirectoryVariable) == nullptr) {
        return CopyOut(DefaultSystemDirectory, buffer, size);
    }
    const std::u16string path = AbsolutePathVariable(SystemDirectoryVariable);
    if (path.empty()) {
        SetLastError(ERROR_BAD_PATHNAME);
        return 0;
    }
    return CopyOut(path, buffer, size);
}

HRESULT GetDocumentsFolder(LPWSTR path, DWORD size) {
    std::u16string folder = AbsolutePathVariable("XDG_DOCUMENTS_DIR");
    if (folder.empty()) {
        folder = AbsolutePathVariable("HOME");
        if (folder.empty()) {
            return E_FAIL;
        }
        // Checking the last character avoids a doubled slash when HOME ends in '/'.
        folder += folder.back() == u'/' ? u"Documents" : u"/Documents";
    }
    if (path == nullptr || folder.size() >= size) {
        // Unlike CopyOut, a buffer that is too small yields an error code here, and the size
        // needed is not reported.
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    CopyOut(folder, path, size);
    return S_OK;
}
