#include "synchost/LocalNames.h"

#include "platform/text/CodePage.h"

namespace synchost {
namespace {

// `stem` followed by `tail`, the stem cut at a whole UTF-8 character so that both fit in
// `maxBytes` (the stem keeps at least its first character).
std::string Fitted(const std::string& stem, const std::string& tail, std::size_t maxBytes) {
    if (stem.size() + tail.size() <= maxBytes) {
        return stem + tail;
    }
    std::size_t cut = maxBytes > tail.size() ? maxBytes - tail.size() : 1;
    while (cut > 1 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a character
    }
    return stem.substr(0, cut) + tail;
}

}  // namespace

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
                            const std::function<bool(const std::string&)>& taken,
                            std::size_t maxBytes) {
    const std::size_t dot = name.rfind('.');
    std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    // Room for the number as well as for one character of the stem.
    if (name.size() - cut + std::string_view(" (99999)").size() >= maxBytes) {
        cut = name.size();
    }
    const std::string stem = name.substr(0, cut);
    const std::string extension = name.substr(cut);
    std::string candidate = Fitted(stem, extension, maxBytes);
    for (int number = 2; taken(candidate); ++number) {
        candidate = Fitted(stem, " (" + std::to_string(number) + ")" + extension, maxBytes);
    }
    return candidate;
}

}  // namespace synchost
