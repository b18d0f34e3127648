#pragma once
// The stand-in host's account of a run: one line per folder pass, download, upload, deletion,
// conflict and failure (with its HRESULT and the filter's message), and a summary at the end.
// No URL in a message or note shows its user-info.

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace synchost {

class SyncReport {
public:
    // Each line goes out as soon as it is written: a run that is killed has told what it did.
    explicit SyncReport(std::ostream& out) : out_(out) { out_.setf(std::ios::unitbuf); }

    void FolderPass(const std::string& folder, int round, unsigned subFolders, unsigned items);
    void Downloaded(const std::string& path);
    // A file or folder already here where a listed one lands, taken up as its copy.
    void Adopted(const std::string& path);
    void Uploaded(const std::string& path, bool isNew);
    void DeletedLocally(const std::string& path);
    void DeletedOnServer(const std::string& path);
    // The copy at `path` let go with nothing deleted on either side, and `why`.
    void LetGo(const std::string& path, const std::string& why);
    // The record (or folder) of `path` moved on the server; `to` where this host holds it now,
    // empty when it holds it nowhere. Its removal here, reported already, was no deletion.
    void Moved(const std::string& path, const std::string& to);
    // Local work at `path` kept where the server's state would remove it, and `why`.
    void Kept(const std::string& path, const std::string& why);
    void Conflict(const std::string& path);
    // `what` failed for `path` with `hr` and the filter's `message` (may be empty).
    void Failed(const std::string& what, const std::string& path, HRESULT hr,
                std::u16string_view message);
    // The file at `path` is held back, not sent, for `why`: the run does not succeed.
    void HeldBack(const std::string& path, const std::string& why);
    // A download of `label` has `bytes` so far; shown once per further MiB.
    void Progress(const std::u16string& label, std::int64_t bytes);
    // A line of its own, such as the reason a run stops.
    void Note(const std::string& text);
    void Summary();

    int Failures() const { return failures_; }
    int FolderPasses() const { return folders_; }

private:
    std::ostream& out_;
    int folders_ = 0;
    int downloads_ = 0;
    int uploads_ = 0;
    int deletions_ = 0;
    std::set<std::string> removedHere_;  // reported DeletedLocally
    int conflicts_ = 0;
    int failures_ = 0;
    std::u16string progressLabel_;
    std::int64_t progressShown_ = 0;
};

// "0x" and the eight upper-case hexadecimal digits of the low 32 bits of `hr`.
std::string HResultText(HRESULT hr);

}  // namespace synchost
