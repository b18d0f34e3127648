#pragma once
// The three log-site patterns, each line written as a RedactedLogLine. When a site's condition
// is false nothing of its message is evaluated:
//   LS_LOG_ERROR << ...;      ERROR, under the error switch
//   LS_LOG_DIAG << ...;       WARNING, under the diagnostics switch and verbose level 1 of
//                             the site's source file
//   LS_LOG_PERF << ...;       WARNING, under the performance switch
//   LS_LOG_PERF_DIAG << ...;  WARNING, under the performance switch and verbose level 1

#include <glog/logging.h>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/RedactedLogLine.h"

#define LS_LOG_IF_(condition, severity)          \
    !(condition) ? (void)0                       \
                 : google::LogMessageVoidify() & \
                       RedactedLogLine(__FILE__, __LINE__, google::GLOG_##severity).stream()

#define LS_LOG_ERROR LS_LOG_IF_(LSDiag::ErrorLoggingEnabled, ERROR)
#define LS_LOG_DIAG LS_LOG_IF_(LSDiag::DiagLoggingEnabled&& VLOG_IS_ON(1), WARNING)
#define LS_LOG_PERF LS_LOG_IF_(LSDiag::PerfLoggingEnabled, WARNING)
#define LS_LOG_PERF_DIAG LS_LOG_IF_(LSDiag::PerfLoggingEnabled&& VLOG_IS_ON(1), WARNING)
