#include "synchost/HostProgram.h"

#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/FakeServiceDemo.h"
#include "hostapi/ILSFilterDispose.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/system/SystemFolders.h"
#include "synchost/DestinationLock.h"
#include "synchost/FilterLibrary.h"
#include "synchost/HostLogging.h"
#include "synchost/HostOptions.h"
#include "synchost/HostShutdownInformer.h"
#include "synchost/ServicePassword.h"
#include "synchost/SyncDriver.h"

namespace synchost {
namespace {

namespace fs = std::filesystem;

// The folder of the running program.
std::string ProgramFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path().string();
}

// The number of maps that `folder` and everything below it hold.
int HeldMaps(const HeldFolder& folder) {
    int count = 1 + static_cast<int>(folder.items.size());
    for (const HeldFolder& child : folder.folders) {
        count += HeldMaps(child);
    }
    return count;
}

// A set-up error: its line and the exit code.
int SetupFailed(std::ostream& err, const std::string& text) {
    err << "kivo-sync-host: " << platform::RedactTypedUrlUserInfo(text) << '\n';
    return kSetupFailed;
}

// The set-up error of a state that cannot be used, with what to do about it.
int StateFailed(std::ostream& err, const std::string& destination, HostState::Loaded loaded,
                const std::string& error) {
    const std::string path = destination + "/" + std::string(HostState::kFileName);
    if (loaded == HostState::Loaded::Unreadable) {
        return SetupFailed(err, path + " cannot be read (" + error +
                                    "); make it readable again, or see \"A damaged state\" in "
                                    "the README");
    }
    return SetupFailed(err, path + " is damaged (" + error +
                                "); see \"A damaged state\" in the README to start afresh");
}

// The absolute path of the destination folder, which need not exist yet; nullopt with `error`
// when it lies inside another destination.
std::optional<std::string> Destination(const std::string& given, std::string& error) {
    std::error_code failure;
    const fs::path path = fs::absolute(given, failure).lexically_normal();
    if (failure) {
        error = given + ": " + failure.message();
        return std::nullopt;
    }
    if (const std::string enclosing = DestinationLock::Enclosing(path.string());
        !enclosing.empty()) {
        error = DestinationLock::NestedError(given, enclosing);
        return std::nullopt;
    }
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// The sync itself: the filter made, driven, disposed of and released, then the leak checks.
// A first run that kept no state takes its claim on the destination back.
int Sync(const FilterLibrary& library, HostState& state, const DestinationLock& lock, bool firstRun,
         bool allowMassDelete, std::ostream& out, std::ostream& err) {
    ILSSyncFilter2Ptr filter;
    if (const HRESULT hr = library.CreateFilter(filter); FAILED(hr)) {
        return SetupFailed(err, "the sync filter cannot be made: " + HResultText(hr) +
                                    (hr == E_INVALIDARG ? " (is KIVO32.dll of the library's "
                                                          "version in $LS_SYSTEM_DIR?)"
                                                        : ""));
    }
    SyncReport report(out);
    bool stopped = false;
    bool stateNotKept = false;
    {
        const ILSShutdownInformerPtr informer(HostShutdownInformer::Create(report), false);
        SyncDriver driver(filter, informer, state, report);
        if (allowMassDelete) {
            driver.AllowMassDelete();
        }
        driver.Run(firstRun);
        stopped = driver.Stopped();
        stateNotKept = driver.StateNotKept();
        if (driver.KeptNothing()) {
            lock.TakeBack();
        }
        ILSFilterDispose* dispose = nullptr;
        if (SUCCEEDED(filter->QueryInterface(uuidof<ILSFilterDispose>(),
                                             reinterpret_cast<void**>(&dispose)))) {
            dispose->raw_Dispose();
            dispose->Release();
        }
        filter = nullptr;
    }
    if (const HRESULT hr = library.CanUnloadNow(); hr != S_OK) {
        report.Failed("leak check: the library still holds objects (DllCanUnloadNow)", "", hr, {});
    }
    if (const int kept = HostObjects::Alive() - HeldMaps(state.Root()); kept != 0) {
        report.Failed("leak check: the filter kept " + std::to_string(kept) + " host objects", "",
                      E_FAIL, {});
    }
    report.Summary();
    // A state that could not be kept is the destination's fault, as one that cannot be read.
    if (stateNotKept) {
        return kSetupFailed;
    }
    return report.Failures() > 0 || stopped ? kItemsFailed : kDone;
}

}  // namespace

int RunHost(int count, char* const* arguments, std::ostream& out, std::ostream& err) {
    return RunHost(count, arguments, out, err, {});
}

int RunHost(int count, char* const* arguments, std::ostream& out, std::ostream& err,
            const std::function<void()>& afterStateRead) {
    // The service's password may be in the command line and the environment from the start,
    // and is read from its file later: no core file may keep it (none is written).
    ::prctl(PR_SET_DUMPABLE, 0);
    std::string error;
    const std::optional<HostOptions> options = ParseHostOptions(count, arguments, error);
    if (!options) {
        err << "kivo-sync-host: " << platform::RedactTypedUrlUserInfo(error) << '\n' << HostUsage();
        return kSetupFailed;
    }
    // Read now: no longer shown to other users in the program's command line.
    for (const int index : options->serviceUrlArguments) {
        BlankUrlPassword(arguments[index]);
    }
    if (options->help) {
        out << HostUsage();
        return kDone;
    }
    const std::string programFolder = ProgramFolder();
    // The version gate: the host library "KIVO32.dll" that the build puts beside the program.
    // A system folder named otherwise must be an absolute path: the library would not find its
    // host library in any other, and would not refuse to serve then.
    const char* systemFolder = ::getenv(SystemDirectoryVariable);
    if (systemFolder == nullptr) {
        ::setenv(SystemDirectoryVariable, programFolder.c_str(), 1);
    } else if (systemFolder[0] != '/') {
        return SetupFailed(err, std::string("$") + SystemDirectoryVariable + " \"" + systemFolder +
                                    "\" is not an absolute folder holding KIVO32.dll");
    }
    HostShutdownInformer::CatchSignals();

    std::optional<fakeservice::FakeServiceApi> fake;
    std::string serviceUrl = options->serviceUrl;
    if (!serviceUrl.empty()) {
        std::optional<std::string> signedIn =
            WithServicePassword(serviceUrl, options->passwordFile, error);
        if (!signedIn) {
            return SetupFailed(err, error);
        }
        serviceUrl = std::move(*signedIn);
    } else {
        fake.emplace();
        fakeservice::SeedDemo(*fake->Model());
        serviceUrl = fake->BaseUrl();
        out << "serving a seeded fake ServiceAPI at " << serviceUrl << '\n';
    }
    const std::optional<std::string> destination = Destination(options->destination, error);
    if (!destination) {
        return SetupFailed(err, error);
    }
    // Held until the run ends: one run per destination, made only now that it is claimed.
    const std::optional<DestinationLock> lock = DestinationLock::Take(*destination, error);
    if (!lock) {
        return SetupFailed(err, error);
    }
    // Read through the folder locked, as everything the run does in it.
    HostState state(serviceUrl, options->target);
    const HostState::Loaded loaded = state.Load(*destination, lock->Folder(), error);
    if (loaded == HostState::Loaded::Damaged || loaded == HostState::Loaded::Unreadable) {
        return StateFailed(err, *destination, loaded, error);
    }
    if (state.ServiceUrl() != serviceUrl || state.Target() != options->target) {
        return SetupFailed(err, *destination + " syncs \"" + state.ServiceUrl() + ";" +
                                    state.Target() + "\", not \"" + serviceUrl + ";" +
                                    options->target + "\"; use another folder");
    }
    if (afterStateRead) {
        afterStateRead();
    }
    // Before the library loads, and ended after it is unloaded.
    const std::optional<HostLogging> logging = HostLogging::StartWhenAsked();
    const std::unique_ptr<FilterLibrary> library =
        FilterLibrary::Open(FilterLibrary::Locate(programFolder, LS_LIBRARY_FILE), error);
    if (library == nullptr) {
        return SetupFailed(err, "the library cannot be loaded: " + error);
    }
    return Sync(*library, state, *lock, loaded == HostState::Loaded::Absent,
                options->allowMassDelete, out, err);
}

}  // namespace synchost
