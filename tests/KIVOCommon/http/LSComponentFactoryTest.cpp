#include <gtest/gtest.h>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/http/LSComponentFactoryT.h"
#include "KIVOCommon/http/LSHttpRequestPlayback.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingSettings.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

// Stand-ins for the three implementations, telling which one was made and what name it got.
template <int Kind>
class Component : public LSHttpRequestMocks::LSHttpRequestPlayback {
public:
    void SetRecordingName(const CStdStr& name) override {
        named = true;
        recordingName = name;
    }
    bool named = false;
    CStdStr recordingName;
};
using Real = Component<0>;
using Recorder = Component<1>;
using Playback = Component<2>;
using Factory = LSComponentFactoryT<ILSHttpRequest, Real, Recorder, Playback>;

// 0, 1 or 2 for the stand-in that was made, with its recording name when it got one.
std::pair<int, CStdStr> Made(const std::unique_ptr<ILSHttpRequest>& component) {
    if (auto* real = dynamic_cast<Real*>(component.get())) {
        return {0, real->named ? u"named" : u"-"};
    }
    if (auto* recorder = dynamic_cast<Recorder*>(component.get())) {
        return {1, recorder->recordingName};
    }
    auto* playback = dynamic_cast<Playback*>(component.get());
    return {playback != nullptr ? 2 : -1, playback != nullptr ? playback->recordingName : u""};
}

TEST(LSComponentFactory, TheModeChoosesTheImplementationInATestHost) {
    testsupport::RecordingSettings settings;
    testsupport::LogCapture log;
    LSDiag::ErrorLoggingEnabled = true;
    LSDiag::IsTestHost = true;
    const struct {
        const char* mode;
        std::pair<int, CStdStr> made;
    } cases[] = {
        {"", {0, u"-"}},
        {"\"Mock.ILSHttpRequest\"=dword:00000000", {0, u"-"}},
        {"\"Mock.ILSHttpRequest\"=dword:00000001", {1, u"Sync Test #1"}},
        {"\"Mock.ILSHttpRequest\"=dword:00000002", {2, u"Sync Test #1"}},
    };
    for (const auto& c : cases) {
        settings.Write({c.mode, "\"Mock.ILSHttpRequest.Config\"=\"Sync Test #1\""});
        EXPECT_EQ(Made(Factory().Create()), c.made) << c.mode;
    }

    settings.Write({"\"Mock.ILSHttpRequest\"=dword:00000002"});
    EXPECT_EQ(Made(Factory().Create()), std::make_pair(2, CStdStr(u"")));

    settings.Write({"\"Mock.ILSHttpRequest\"=dword:00000003"});
    EXPECT_EQ(ThrownBareHResult([] { Factory().Create(); }), E_INVALIDARG);
    EXPECT_TRUE(log.Contains("Failed to locate component 3"));
}

TEST(LSComponentFactory, OtherHostsAlwaysGetTheRealImplementation) {
    testsupport::RecordingSettings settings{"\"Mock.ILSHttpRequest\"=dword:00000003"};
    LSDiag::IsTestHost = false;
    EXPECT_EQ(Made(Factory().Create()), std::make_pair(0, CStdStr(u"-")));  // mode not read

    settings.Write({"\"Mock.ILSHttpRequest\"=dword:00000001"});
    EXPECT_EQ(Made(Factory().Create()), std::make_pair(0, CStdStr(u"-")));
    EXPECT_EQ(Factory::GetMockMode(), 1u);
}

}  // namespace
