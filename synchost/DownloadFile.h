#pragma once
// A temporary file of the host's own for one download, in the folder the document goes to (so
// that one rename puts it in place, and no two downloads, of this run or of another, share
// one): made empty and readable by the user alone, written by the filter through FilterPath,
// then moved to its place in that same folder, which it holds open. Removed when it goes unless
// it was moved. Those that a stopped run left behind are removed by the next.

#include <optional>
#include <string>

#include "synchost/FileStamp.h"
#include "synchost/LocalFolder.h"
#include "synchost/OpenedFile.h"

namespace synchost {

class DownloadFile {
public:
    DownloadFile() = default;
    DownloadFile(DownloadFile&& other) noexcept;
    DownloadFile& operator=(DownloadFile&& other) noexcept;
    ~DownloadFile();

    // A new one in `folder`; not made, with `error`, when it cannot be.
    static DownloadFile Make(const LocalFolder& folder, std::string& error);
    // Removes the host's download files in `folder`.
    static void RemoveLeft(const LocalFolder& folder);
    // The start of the name of every download file.
    static std::string NamePrefix();

    bool IsMade() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    // The path by which the filter writes it (see LocalFolder::FilterPath).
    std::string FilterPath() const { return folder_.FilterPath(name_); }
    // The file as it is now, for reading.
    OpenedFile Open(std::string& error) const { return folder_.OpenFile(name_, error); }
    // Moves it to `name` in its folder (see LocalFolder::Move); false with `error` when it
    // cannot, and it is then removed.
    bool MoveTo(const std::string& name, const std::optional<FileStamp>& replacing,
                std::string& error);

private:
    DownloadFile(LocalFolder folder, std::string name)
        : folder_(std::move(folder)), name_(std::move(name)) {}
    void Remove();

    LocalFolder folder_;
    std::string name_;
};

}  // namespace synchost
