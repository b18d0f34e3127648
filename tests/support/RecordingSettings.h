#pragma once
// Settings for tests of recorded HTTP exchanges: a registry of the test's own whose user
// settings name a fresh folder as the base of the recordings, with further setting lines
// (such as "\"Mock.ILSHttpRequest\"=dword:00000002") as the test asks.

#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/TempDirectory.h"
#include "tests/support/TempRegistry.h"

namespace testsupport {

class RecordingSettings {
public:
    explicit RecordingSettings(std::initializer_list<std::string_view> values = {});

    // Replaces the user settings: the base folder and `values`.
    void Write(std::initializer_list<std::string_view> values);

    const TempDirectory& Folder() const { return folder_; }
    // Folder() + "/" + name.
    std::string File(const std::string& name) const { return folder_.File(name); }

private:
    TempRegistry registry_;  // first: before any use of the registry
    TempDirectory folder_;
};

}  // namespace testsupport
