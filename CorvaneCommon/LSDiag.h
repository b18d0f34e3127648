#pragma once
// Process-wide logging switches. Each is written once when logging starts and read without
// a lock by every log site afterwards.

namespace LSDiag {

inline bool DiagLoggingEnabled = false;
inline bool ErrorLoggingEnabled = false;
inline bool PerfLoggingEnabled = false;
// Not a log switch: the host process is a test runner.
inline bool IsTestHost = false;

}  // namespace LSDiag
