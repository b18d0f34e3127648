#include "synchost/SyncReport.h"

#include <cstdio>

#include "platform/net/UrlUserInfo.h"
#include "platform/text/CodePage.h"

namespace synchost {
namespace {

constexpr std::int64_t kProgressStep = 1 << 20;

std::string Shown(const std::string& path) {
    return path.empty() ? "(top)" : path;
}

}  // namespace

std::string HResultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(HResultBits(hr)));
    return text;
}

void SyncReport::FolderPass(const std::string& folder, int round, unsigned subFolders,
                            unsigned items) {
    ++folders_;
    out_ << "folder " << Shown(folder) << " (round " << round << "): " << subFolders
         << " sub-folders, " << items << " items\n";
}

void SyncReport::Downloaded(const std::string& path) {
    ++downloads_;
    out_ << "downloaded " << path << '\n';
}

void SyncReport::Adopted(const std::string& path) {
    out_ << "taken up (already here as the server has it) " << path << '\n';
}

void SyncReport::Uploaded(const std::string& path, bool isNew) {
    ++uploads_;
    out_ << (isNew ? "uploaded new " : "uploaded change ") << path << '\n';
}

void SyncReport::DeletedLocally(const std::string& path) {
    ++deletions_;
    out_ << "deleted locally (gone from the server) " << path << '\n';
}

void SyncReport::DeletedOnServer(const std::string& path) {
    ++deletions_;
    out_ << "deleted on the server " << path << '\n';
}

void SyncReport::Kept(const std::string& path, const std::string& why) {
    out_ << "kept (" << why << ") " << path << '\n';
}

void SyncReport::Conflict(const std::string& path) {
    ++conflicts_;
    out_ << "conflict (changed on both sides, kept as it is) " << path << '\n';
}

void SyncReport::Failed(const std::string& what, const std::string& path, HRESULT hr,
                        std::u16string_view message) {
    ++failures_;
    out_ << "FAILED " << platform::RedactUrlUserInfo(what) << ' ' << Shown(path) << ": "
         << HResultText(hr);
    if (!message.empty()) {
        std::string text = platform::RedactUrlUserInfo(platform::Utf16ToUtf8(message));
        for (char& c : text) {
            c = c == '\r' || c == '\n' ? ' ' : c;  // one line per failure
        }
        out_ << ' ' << text;
    }
    out_ << '\n';
}

void SyncReport::Progress(const std::u16string& label, std::int64_t bytes) {
    if (label != progressLabel_) {
        progressLabel_ = label;
        progressShown_ = 0;
    }
    if (bytes >= progressShown_ + kProgressStep) {
        progressShown_ = bytes;
        out_ << "  " << platform::Utf16ToUtf8(label) << ": " << bytes << " bytes\n";
    }
}

void SyncReport::Note(const std::string& text) {
    out_ << platform::RedactUrlUserInfo(text) << '\n';
}

void SyncReport::Summary() {
    out_ << "summary: " << folders_ << " folder passes, " << downloads_ << " downloads, "
         << uploads_ << " uploads, " << deletions_ << " deletions, " << conflicts_ << " conflicts, "
         << failures_ << " failures\n";
    out_.flush();
}

}  // namespace synchost
