#pragma once
// Hands out the implementation of an interface that the settings ask for: the real one, or,
// in a test host only, a recorder or a playback double. The mode comes from "Mock." and the
// interface's name (0 real, 1 recorder, 2 playback), the recording name from that key with
// ".Config"; both are read at every creation.

#include <memory>

#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/http/ILSHttpRequest.h"
#include "platform/WinTypes.h"

// The name of an interface in the factory's settings.
template <class Interface>
struct LSComponentName;

template <>
struct LSComponentName<ILSHttpRequest> {
    static constexpr char value[] = "ILSHttpRequest";
};

template <class Interface, class Real, class Recorder, class Playback>
class LSComponentFactoryT {
public:
    virtual ~LSComponentFactoryT() = default;

    // A new object for the caller to own. Outside a test host always the real one, without
    // reading the settings; an unknown mode throws E_INVALIDARG bare.
    std::unique_ptr<Interface> Create() const {
        if (!LSDiag::IsTestHost) {
            return std::make_unique<Real>();
        }
        const DWORD mode = GetMockMode();
        switch (mode) {
            case 0:
                return std::make_unique<Real>();
            case 1:
                return Named(std::make_unique<Recorder>());
            case 2:
                return Named(std::make_unique<Playback>());
            default:
                LS_LOG_ERROR << "Failed to locate component " << mode;
                throw E_INVALIDARG;
        }
    }

    // The mode setting (default 0), in any host.
    static DWORD GetMockMode() { return LSSetting::GetInstance().GetUserDword(ModeKey(), 0); }

private:
    static CStdStr ModeKey() {
        return CStdStr("Mock.") + CStdStr(LSComponentName<Interface>::value);
    }

    static std::unique_ptr<Interface> Named(std::unique_ptr<Interface> component) {
        component->SetRecordingName(
            LSSetting::GetInstance().GetUserString(ModeKey() + u".Config", u""));
        return component;
    }
};
