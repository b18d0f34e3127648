#pragma once
// A new empty folder for one test, removed with everything in it at the end of the test.

#include <string>

namespace testsupport {

class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The folder's path, without a trailing "/".
    const std::string& Path() const { return path_; }
    std::u16string WidePath() const;
    // Path() + "/" + name.
    std::string File(const std::string& name) const;
    std::u16string WideFile(const std::string& name) const;
    // Writes `content` to the file `name` and returns its path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

}  // namespace testsupport
