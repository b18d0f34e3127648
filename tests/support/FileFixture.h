#pragma once
// Files for tests: user settings in the registry editor's format, resource libraries, the
// permissions of a file and the umask, the time of a file's last writing, the names in a folder,
// and a folder's files with their bytes.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace testsupport {

// The text of a user settings file that holds `values`, each a line such as
// "\"InstallDir\"=\"/opt/x\"" or "\"KIVO.Log.Error\"=dword:00000001".
std::string UserSettings(std::initializer_list<std::string_view> values);

// The text of a resource library file that holds `strings` (id, UTF-8 text).
std::string ResourceLibrary(std::initializer_list<std::pair<unsigned, std::string_view>> strings);

// The permission bits of what stands at `path` (a link not followed); 0 when nothing does.
mode_t PermissionsOf(const std::string& path);

// The process's umask for the life of the object.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t before_;
};

// Dates the last writing of `path` `unixSeconds` after 1970-01-01 UTC.
void SetLastWriteTime(const std::string& path, std::int64_t unixSeconds);

// The names in `folder`; empty when it does not exist.
std::set<std::string> NamesIn(const std::string& folder);

// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// Replaces the file at `path` with `bytes`.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The regular files below `folder` by their path relative to it, with their bytes; files whose
// name `skip` answers true for are left out.
std::map<std::string, std::string> FilesBelow(
    const std::string& folder, const std::function<bool(const std::string&)>& skip = {});

}  // namespace testsupport
