#pragma once
// What the host does with local files around a download, by path: a temporary file of its own
// in the folder the document goes to, the temporary files a stopped run left behind, whether
// two files hold the same bytes, and the move of a finished download into its place. The work
// itself is LocalFolder's, DownloadFile's and OpenedFile's; these name folders by their paths,
// whose links on the way are followed, where a LocalTree follows none.

#include <string>

namespace synchost {

// A new empty temporary file in `folder`, named with the host's prefix; its path, or empty
// with `error` when it cannot be made.
std::string NewDownloadFile(const std::string& folder, std::string& error);

// True for the name of a temporary download file.
bool IsDownloadFileName(const std::string& name);

// Removes the temporary download files in `folder` (a run that stopped left them).
void RemoveLeftDownloads(const std::string& folder);

// True when the regular files at `first` and `second` (neither a link) hold the same bytes.
bool SameBytes(const std::string& first, const std::string& second);

// Moves the file at `from` to `to` in the same folder, in place of a regular file there (whose
// mode it takes) or of nothing (its mode then from the umask), and flushes both to the disk;
// false with `error` (the reason the move failed) when it cannot, the file at `from` then
// removed.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error);

}  // namespace synchost
