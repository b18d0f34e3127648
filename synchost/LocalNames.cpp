#include "synchost/LocalNames.h"

#include "platform/text/CodePage.h"

namespace synchost {

bool IsHostFileName(std::string_view name) {
    return name.starts_with(kHostFilePrefix);
}

std::string SafeLocalName(std::u16string_view name) {
    std::u16string safe(name);
    for (char16_t& c : safe) {
        if (c == u'/' || c < 0x20 || c == 0x7F) {
            c = u'_';
        }
    }
    std::string local = platform::Utf16ToUtf8(safe);
    if (local.empty() || local == "." || local == ".." || IsHostFileName(local)) {
        local.insert(0, "_");
    }
    return local;
}

std::string UniqueLocalName(const std::string& name,
                            const std::function<bool(const std::string&)>& taken) {
    if (!taken(name)) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    for (int number = 2;; ++number) {
        std::string candidate = name.substr(0, cut);
        candidate += " (" + std::to_string(number) + ")";
        candidate += name.substr(cut);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

}  // namespace synchost
