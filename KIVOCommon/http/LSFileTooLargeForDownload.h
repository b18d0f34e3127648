#pragma once
// Thrown by value when a download brings more bytes than its limit. Its text names the limit,
// since it becomes the message shown on the item.

#include <exception>
#include <string>

#include "platform/WinTypes.h"

namespace LSWinInetNS {

class LSFileTooLargeForDownload : public std::exception {
public:
    // `limitBytes`: the limit the download passed (whole MiB are named in MB).
    explicit LSFileTooLargeForDownload(ULONGLONG limitBytes)
        : message_("The document is larger than the download limit (" + LimitText(limitBytes) +
                   ").") {}

    const char* what() const noexcept override { return message_.c_str(); }

private:
    static std::string LimitText(ULONGLONG bytes) {
        constexpr ULONGLONG kMiB = ULONGLONG{1} << 20;
        return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MB"
                                 : std::to_string(bytes) + " bytes";
    }

    std::string message_;
};

}  // namespace LSWinInetNS
