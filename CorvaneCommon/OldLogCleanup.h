#pragma once
// Deleting log files of earlier runs. A log file is named
// "<module>-YYYYMMDD-HHMMSS.<process id>.log"; other files in the folder are left alone.

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"
#include "platform/text/FileTime.h"

// Deletes the log files of `moduleName` in `logFolder` last written more than `limitMinutes`
// before `now` (a file dated after `now` is kept). Does nothing for an empty folder.
void DeleteOldLogFiles(const CStdStr& logFolder, const CStdStr& moduleName, DWORD limitMinutes,
                       const FILETIME& now);
