/*
 * Computes a light-sync end time as UTC text, now plus a user-set number of minutes, and stores it
 * in the user's settings. The duration setting is read once per process, so both functions see the
 * same value until restart. EnableLightSyncMode saves nothing when the duration is 0 or the
 * conversion fails.
 */
#include "KIVOCommon/http/LightSyncMode.h"

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "platform/system/Clock.h"
#include "platform/text/FileTimeConvert.h"

namespace LSSyncHelper {
namespace {

// FILETIME counts 100 ns ticks, so a minute is 60 s × 10,000,000 ticks; the default of 2 minutes
// adds 1,200,000,000 ticks.
constexpr ULONGLONG kTicksPerMinute = 600000000ULL;

DWORD LightSyncDurationMinutes() {
    static const DWORD minutes =
        LSSetting::GetInstance().GetUserDword(u"SharePointSync.HealthScoreLightSyncDuration", 2);
    return minutes;
}

}  // namespace

CStdStr GetLightSyncEndTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const FILETIME end = platform::FileTimeFromTicks(platform::FileTimeTicks(now) +
                                                     LightSyncDurationMinutes() * kTicksPerMinute);
    SYSTEMTIME time{};
    // A failed conversion yields empty text, which EnableLightSyncMode treats as nothing to save.
    if (!FileTimeToSystemTime(&end, &time)) {
        return CStdStr();
    }
    return FormatString(u"%hu-%.2hu-%.2huT%.2hu:%.2hu:%.2huZ", time.wYear, time.wMonth, time.wDay,
                        time.wHour, time.wMinute, time.wSecond);
}

void EnableLightSyncMode() {
    if (LightSyncDurationMinutes() == 0) {
        return;
    }
    const CStdStr endTime = GetLightSyncEndTime();
    if (endTime.empty()) {
        return;
    }
    LSSetting::GetInstance().SaveUserString(u"SharepointSync.HealthScoreLightSyncEndTime", endTime,
                                            CStdStr());
    LS_LOG_DIAG << "SharePoint Light Sync mode enabled due to exceeded health score threshold or "
                   "503/429, Background syncing disabled until: "
                << endTime;
}

}  // namespace LSSyncHelper
