#pragma once
// Light-sync mode: a UTC time stamp in the user's settings until which background syncing
// stays off. Entered on a busy server and on an exceeded health score.

#include "CorvaneCommon/CStdStr.h"

namespace LSSyncHelper {

// Writes now plus the configured duration as the light-sync end time; nothing when the
// duration is 0.
void EnableLightSyncMode();
// Now plus the light-sync duration as UTC text ("2024-04-10T13:05:00Z"); empty when the time
// cannot be converted.
CStdStr GetLightSyncEndTime();

}  // namespace LSSyncHelper
