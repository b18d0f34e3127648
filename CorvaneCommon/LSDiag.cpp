#include "CorvaneCommon/LSDiag.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/OldLogCleanup.h"
#include "CorvaneCommon/PathHelpers.h"
#include "CorvaneCommon/TextHelpers.h"
#include "platform/system/FindFile.h"
#include "platform/system/Module.h"
#include "platform/system/SystemFolders.h"
#include "platform/system/WritableFolder.h"

namespace {

constexpr const char16_t* kTestHosts[] = {
    u"unitandcomponenttests.exe",
    u"vstest.console.exe",
    u"vstest.executionengine.x86.exe",
    u"te.processhost.managed.exe",
    // the project's own test programs
    u"kivocommon_tests",
    u"kivohprmsync_tests",
    u"corvanecommon_tests",
    u"platform_tests",
    u"hostapi_tests",
    u"synchost_tests",
    u"fakeservice_tests",
};

CStdStr LowerBaseName(const CStdStr& path) {
    CStdStr name = GetFileNamePart(path);
    return name.Trim().MakeLower();
}

CStdStr HostProcessPath() {
    CStdStr path = LSSetting::GetModuleFileNameSafe(GetModuleHandleW(nullptr));
    return path.MakeLower().Trim();
}

// The "KIVO Logs" folder, or empty when no base folder is known.
CStdStr LogFolder() {
    const CStdStr base = LSDiag::GetLogDir();
    return base.empty() ? CStdStr() : CStdStr(WithTrailingSlash(base) + u"KIVO Logs");
}

void SetVerboseLevels(const CStdStr& modules, DWORD defaultLevel) {
    const std::vector<CStdStr> items = Tokenize(modules, u",");
    if (items.empty()) {
        FLAGS_v = 1;
        return;
    }
    FLAGS_v = static_cast<int>(defaultLevel);
    for (const CStdStr& item : items) {
        const std::vector<CStdStr> pieces = Tokenize(item, u"=");
        if (pieces.empty()) {
            continue;  // an entry of "=" only names no module
        }
        google::SetVLOGLevel(WideToAnsi(pieces[0]).c_str(), LSDiag::ParseVlogLevel(pieces));
    }
}

// The name glog gives the log file that it opens at `when`: "<base>YYYYMMDD-HHMMSS.<pid>.log".
std::string LogFileName(const std::string& base, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return base + stamp + "." + std::to_string(::getpid()) + ".log";
}

// glog will not open a file whose name is taken: it prints its failure on standard error and
// drops the lines. A library loaded again within the second of its last log file (the name
// holds the second and the process) waits for the next second.
void AwaitFreeLogFileName(const std::string& base) {
    for (std::time_t now = std::time(nullptr); ::access(LogFileName(base, now).c_str(), F_OK) == 0;
         now = std::time(nullptr)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// glog as the set-up found it, and glog started and shut down again by this code when no one
// had started it: the log files are closed, and glog left as it was, when this code's statics
// end (at exit, or when the library is unloaded).
class OwnGlog {
public:
    OwnGlog() = default;
    OwnGlog(const OwnGlog&) = delete;
    OwnGlog& operator=(const OwnGlog&) = delete;
    ~OwnGlog() {
        if (!started_) {
            return;
        }
        LSDiag::DiagLoggingEnabled = false;
        LSDiag::ErrorLoggingEnabled = false;
        LSDiag::PerfLoggingEnabled = false;
        google::ShutdownGoogleLogging();
        FLAGS_stderrthreshold = stderrThreshold_;
        FLAGS_logfile_mode = fileMode_;
    }

    // glog writes only the INFO file, "<folder>/<module>-YYYYMMDD-HHMMSS.<pid>.log", readable
    // by the user alone, and prints nothing. glog puts
    // the date right after the base, so the base ends with the "-".
    void Start(const CStdStr& logFolder, const CStdStr& moduleName, const CStdStr& modules,
               DWORD defaultLevel) {
        stderrThreshold_ = FLAGS_stderrthreshold;
        fileMode_ = FLAGS_logfile_mode;
        google::InitGoogleLogging("");
        started_ = true;
        FLAGS_stderrthreshold = google::NUM_SEVERITIES;
        FLAGS_logfile_mode = kLogFileMode;
        if (logFolder.empty()) {
            return;
        }
        const std::string base = WideToAnsi(WithTrailingSlash(logFolder) + moduleName + u"-");
        google::SetLogDestination(google::GLOG_WARNING, "");
        google::SetLogDestination(google::GLOG_ERROR, "");
        AwaitFreeLogFileName(base);
        google::SetLogDestination(google::GLOG_INFO, base.c_str());
        SetVerboseLevels(modules, defaultLevel);
        google::SetLogFilenameExtension(".log");
    }

    // glog prints on standard error at every line that it cannot write into its file: when this
    // code started it and `logFolder` (made by now) cannot take the file, it writes no file.
    void WriteNoFileUnlessUsable(const CStdStr& logFolder) const {
        bool isFolder = false;
        if (started_ && !logFolder.empty() &&
            !(PathExists(logFolder, &isFolder) && isFolder &&
              platform::TakesNewFile(WideToAnsi(logFolder)))) {
            google::SetLogDestination(google::GLOG_INFO, "");
        }
    }

private:
    static constexpr int kLogFileMode = 0600;

    bool started_ = false;
    int stderrThreshold_ = 0;
    int fileMode_ = 0;
};

void ApplySwitches(const LSDiag::Switches& switches) {
    LSDiag::DiagLoggingEnabled = switches.diag;
    LSDiag::PerfLoggingEnabled = switches.perf;
    if (switches.error) {
        FLAGS_logbuflevel = -1;
        LSDiag::ErrorLoggingEnabled = true;
    }
}

// " 64bit" or " 32bit": the width of this program, then of the system it runs on.
const char* ProgramBits() {
    return sizeof(void*) == 8 ? " 64bit" : " 32bit";
}

const char* SystemBits() {
    utsname system{};
    const std::string machine = uname(&system) == 0 ? system.machine : "";
    const bool wide = sizeof(void*) == 8 || machine.find("64") != std::string::npos;
    return wide ? " 64bit" : " 32bit";
}

void WriteStartLines(const CStdStr& hostPath, const char* versionText, const CStdStr& modules,
                     DWORD defaultLevel) {
    RedactedLogLine(__FILE__, __LINE__, google::GLOG_INFO).stream()
        << "Logging initialised for " << hostPath << ", Version: " << versionText << ProgramBits()
        << ", Windows version:" << SystemBits();
    if (!modules.empty()) {
        RedactedLogLine(__FILE__, __LINE__, google::GLOG_INFO).stream()
            << "Warning messages limited - default " << defaultLevel << ", modules are " << modules;
    }
}

FILETIME Now() {
    return platform::FileTimeFromTimePoint(std::chrono::system_clock::now());
}

}  // namespace

namespace LSDiag {

bool IsTestHostPath(const CStdStr& hostPath) {
    const CStdStr name = LowerBaseName(hostPath);
    for (const char16_t* host : kTestHosts) {
        if (name == host) {
            return true;
        }
    }
    return false;
}

bool IsSearchHostPath(const CStdStr& hostPath) {
    return LowerBaseName(hostPath) == u"searchprotocolhost.exe";
}

Switches ReadSwitches(const CStdStr& hostPath) {
    LSSetting& settings = LSSetting::GetInstance();
    Switches switches;
    if (IsSearchHostPath(hostPath) && settings.GetUserDword(u"KIVO.Log.WindowsSearch", 0) == 0) {
        return switches;
    }
    switches.diag = settings.GetUserDword(u"KIVO.Log.Diag", 0) != 0;
    switches.perf = settings.GetUserDword(u"KIVO.Log.Perf", 0) != 0;
    switches.error = settings.GetUserDword(u"KIVO.Log.Error", 0) != 0;
    return switches;
}

int ParseVlogLevel(const std::vector<CStdStr>& pieces) {
    if (pieces.size() != 2) {
        return 1;
    }
    try {
        return ToInt(pieces[1]);
    } catch (...) {
        return 1;
    }
}

CStdStr GetLogDir() {
    CStdStr folder = LSSetting::GetInstance().GetUserString(u"KIVO.LogDir", CStdStr());
    if (folder.empty()) {
        std::vector<char16_t> documents(260, 0);
        if (SUCCEEDED(GetDocumentsFolder(documents.data(), 260))) {
            folder = documents.data();
        }
    }
    bool isFolder = false;
    if (!folder.empty() && !(PathExists(folder, &isFolder) && isFolder)) {
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    return folder;
}

void Initialize(CStdStr moduleName, const char* versionText) {
    static std::mutex lock;
    static bool initialised = false;
    const std::lock_guard guard(lock);
    if (initialised) {
        return;
    }
    LSSetting& settings = LSSetting::GetInstance();
    const CStdStr modules = settings.GetUserString(u"KIVO.Log.LimitDiagModules", CStdStr());
    const DWORD defaultLevel = settings.GetUserDword(u"KIVO.Log.LimitDiagDefault", 0);
    // Known even when the host started glog, so that the clean-up never lists another folder.
    const CStdStr logFolder = LogFolder();
    static OwnGlog glog;
    if (!google::IsGoogleLoggingInitialized()) {
        glog.Start(logFolder, moduleName, modules, defaultLevel);
    }
    const CStdStr hostPath = HostProcessPath();
    IsTestHost = IsTestHostPath(hostPath);
    const Switches switches = ReadSwitches(hostPath);
    ApplySwitches(switches);
    if (switches.diag || switches.perf || switches.error) {
        if (!logFolder.empty()) {
            CreateDirectoryW(logFolder.c_str(), nullptr);
        }
        glog.WriteNoFileUnlessUsable(logFolder);
        WriteStartLines(hostPath, versionText, modules, defaultLevel);
    }
    const DWORD limitMinutes = settings.GetUserDword(u"KIVO.Log.DeleteLogsAfterMins", 4320);
    if (limitMinutes != 0) {
        DeleteOldLogFiles(logFolder, moduleName, limitMinutes, Now());
    }
    initialised = true;
}

}  // namespace LSDiag
