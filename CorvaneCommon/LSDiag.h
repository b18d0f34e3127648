#pragma once
// Process-wide logging switches and the once-per-process logging set-up. Each switch is
// written once when logging starts and read without a lock by every log site afterwards.

#include <vector>

class CStdStr;

namespace LSDiag {

inline bool DiagLoggingEnabled = false;
inline bool ErrorLoggingEnabled = false;
inline bool PerfLoggingEnabled = false;
// Not a log switch: the host process is a test runner.
inline bool IsTestHost = false;

// Starts logging once per process: glog writes "<module>-YYYYMMDD-HHMMSS.<pid>.log" into
// "<GetLogDir()>/KIVO Logs", verbose levels follow "KIVO.Log.LimitDiagModules", the switches
// follow the "KIVO.Log.*" settings, and log files older than "KIVO.Log.DeleteLogsAfterMins"
// are deleted. Later calls do nothing; nothing fails visibly. Where this code starts glog, the
// log file is made 0600, nothing goes to standard error, and glog is shut down (its file
// closed) when this code's statics end. Every line is a RedactedLogLine, whoever started glog.
void Initialize(CStdStr moduleName, const char* versionText);

// "KIVO.LogDir", else the user's Documents folder (made when missing); may be empty.
CStdStr GetLogDir();

// The decisions of the set-up, on the host executable's path (any letter case).
// True for the test runners, by the executable's exact base name.
bool IsTestHostPath(const CStdStr& hostPath);
// True for the desktop search's protocol host.
bool IsSearchHostPath(const CStdStr& hostPath);

struct Switches {
    bool diag = false;
    bool perf = false;
    bool error = false;
};
// The three switches from the settings; all off in the search host unless
// "KIVO.Log.WindowsSearch" is set.
Switches ReadSwitches(const CStdStr& hostPath);

// The verbose level of one "name=level" entry cut into its pieces: ToInt of the level when
// there are exactly two pieces (0 when not a number), else 1.
int ParseVlogLevel(const std::vector<CStdStr>& pieces);

}  // namespace LSDiag
