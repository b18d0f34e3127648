/*
 * Walks a registry key depth first into text lines. ValueLine formats one value, and Names lists a
 * key's value names or subkey names by enumeration index. Dump writes a key's values before it
 * recurses into each subkey, so a subkey's lines come after its parent's values. RegistryDump
 * opens the start key for reading and returns no lines if that fails.
 */
#include "tests/support/RegistryDump.h"

#include "platform/registry/RegKeyHolder.h"
#include "platform/text/CodePage.h"

namespace testsupport {
namespace {

std::string ValueLine(HKEY key, const std::u16string& name) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query asks only for the type and the byte size. The size includes the string's
    // terminating NUL, which the loop below strips.
    RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    const std::string shown = name.empty() ? "@" : platform::Utf16ToUtf8(name);
    // Only REG_SZ is shown as text; REG_EXPAND_SZ and REG_DWORD values print as "<type N>".
    if (type != REG_SZ) {
        return shown + "=<type " + std::to_string(type) + ">";
    }
    std::u16string text(size / sizeof(char16_t), u'\0');
    RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                     &size);
    while (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return shown + "=" + platform::Utf16ToUtf8(text);
}

std::vector<std::u16string> Names(HKEY key, bool values) {
    std::vector<std::u16string> names;
    // The loop stops at the first index that fails, normally ERROR_NO_MORE_ITEMS after the last
    // name.
    for (DWORD index = 0;; ++index) {
        char16_t name[512];
        DWORD length = 512;
        const LSTATUS status =
            values ? RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                   : RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            return names;
        }
        names.emplace_back(name, length);
    }
}

void Dump(HKEY key, const std::string& path, std::vector<std::string>& lines) {
    // The start key gets no line of its own, and its values appear as "|name=text" with an empty
    // path.
    if (!path.empty()) {
        lines.push_back(path);
    }
    for (const std::u16string& name : Names(key, true)) {
        lines.push_back(path + "|" + ValueLine(key, name));
    }
    for (const std::u16string& name : Names(key, false)) {
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            const RegKeyHolder holder(sub);
            const std::string child = platform::Utf16ToUtf8(name);
            // Child paths are joined with a backslash, as in "Sub\\Leaf".
            Dump(sub, path.empty() ? child : path + "\\" + child, lines);
        }
    }
}

}  // namespace

std::vector<std::string> RegistryDump(HKEY root, const std::u16string& path) {
    std::vector<std::string> lines;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        const RegKeyHolder holder(key);
        Dump(key, "", lines);
    }
    return lines;
}

}  // namespace testsupport
