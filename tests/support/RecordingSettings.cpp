#include "tests/support/RecordingSettings.h"

#include "tests/support/FileFixture.h"

namespace testsupport {

RecordingSettings::RecordingSettings(std::initializer_list<std::string_view> values) {
    Write(values);
}

// The base recording folder line always comes first, then each value on its own line. The whole
// file is rewritten, so values from an earlier Write are lost.
void RecordingSettings::Write(std::initializer_list<std::string_view> values) {
    std::string text =
        UserSettings({"\"Mock.ILSHttpRequest.BaseRecordingDirectory\"=\"" + folder_.Path() + "\""});
    for (std::string_view value : values) {
        text.append(value).append("\n");
    }
    TempRegistry::WriteFile(registry_.UserFile(), text);
}

}  // namespace testsupport
