#include "synchost/SyncReport.h"

#include <cstdio>

#include "platform/net/UrlUserInfo.h"
#include "platform/text/CodePage.h"
#include "synchost/ReportLines.h"

namespace synchost {
namespace {

constexpr std::int64_t kProgressStep = 1 << 20;

// `text` on one line: a reason the library gives may hold line breaks.
std::string OneLine(std::string text) {
    for (char& c : text) {
        c = c == '\r' || c == '\n' ? ' ' : c;
    }
    return text;
}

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
    out_ << report::kFolderPass << Shown(folder) << " (round " << round << "): " << subFolders
         << " sub-folders, " << items << " items\n";
}

void SyncReport::Downloaded(const std::string& path) {
    ++downloads_;
    out_ << report::kDownloaded << path << '\n';
}

void SyncReport::Adopted(const std::string& path) {
    out_ << report::kAdopted << path << '\n';
}

void SyncReport::Uploaded(const std::string& path, bool isNew) {
    ++uploads_;
    out_ << (isNew ? report::kUploadedNew : report::kUploadedChange) << path << '\n';
}

void SyncReport::DeletedLocally(const std::string& path) {
    ++deletions_;
    removedHere_.insert(path);
    out_ << report::kDeletedLocally << path << '\n';
}

void SyncReport::DeletedOnServer(const std::string& path) {
    ++deletions_;
    out_ << report::kDeletedOnServer << path << '\n';
}

void SyncReport::LetGo(const std::string& path, const std::string& why) {
    out_ << report::LetGoLine(why) << path << '\n';
}

void SyncReport::Moved(const std::string& path, const std::string& to) {
    deletions_ -= removedHere_.erase(path) > 0 ? 1 : 0;
    out_ << report::kMoved << path;
    if (!to.empty()) {
        out_ << " (" << report::kMovedTo << to << ')';
    }
    out_ << '\n';
}

void SyncReport::Kept(const std::string& path, const std::string& why) {
    out_ << report::KeptLine(why) << path << '\n';
}

void SyncReport::Conflict(const std::string& path) {
    ++conflicts_;
    out_ << report::kConflict << path << '\n';
}

void SyncReport::Failed(const std::string& what, const std::string& path, HRESULT hr,
                        std::u16string_view message) {
    ++failures_;
    out_ << report::kFailed << platform::RedactTypedUrlUserInfo(what) << ' ' << Shown(path) << ": "
         << HResultText(hr);
    if (!message.empty()) {
        out_ << ' ' << OneLine(platform::RedactTypedUrlUserInfo(platform::Utf16ToUtf8(message)));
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

void SyncReport::HeldBack(const std::string& path, const std::string& why) {
    ++failures_;
    out_ << report::kHeldBack << Shown(path) << ": " << OneLine(platform::RedactUrlUserInfo(why))
         << '\n';
}

void SyncReport::Note(const std::string& text) {
    out_ << platform::RedactTypedUrlUserInfo(text) << '\n';
}

void SyncReport::Summary() {
    out_ << report::kSummary << folders_ << " folder passes, " << downloads_ << " downloads, "
         << uploads_ << " uploads, " << deletions_ << " deletions, " << conflicts_ << " conflicts, "
         << failures_ << " failures\n";
    out_.flush();
}

}  // namespace synchost
