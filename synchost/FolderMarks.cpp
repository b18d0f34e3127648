#include "synchost/SendingMarks.h"

#include "platform/text/CodePage.h"

namespace synchost {
namespace {

constexpr char16_t kSending[] = u"KIVOSyncHost.Sending";
// No file name holds it.
constexpr char kSeparator = '/';

}  // namespace

std::set<std::string> SendingNames(const HostPropertyMap& folderMap) {
    std::set<std::string> names;
    const std::string text = platform::Utf16ToUtf8(folderMap.Str(kSending).value_or(u""));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(kSeparator, start), text.size());
        if (end > start) {
            names.insert(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

void SetSendingNames(HostPropertyMap& folderMap, const std::set<std::string>& names) {
    if (names.empty()) {
        folderMap.Remove(kSending);
        return;
    }
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : std::string(1, kSeparator)) + name;
    }
    folderMap.SetStr(kSending, platform::Utf8ToUtf16(text));
}

}  // namespace synchost
