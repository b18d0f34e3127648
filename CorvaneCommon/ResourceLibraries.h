#pragma once
// Loading the common and the brand resource libraries ("KIVOCommonResources32",
// "KIVOBrandResources32"): the language-specific file, else the generic one, in the folder
// that the setting `directorySetting` names (empty: "InstallDir"). Null when neither file is
// found or it cannot be read; failures are logged, nothing is thrown.

#include "CorvaneCommon/CStdStr.h"
#include "platform/system/ResourceModule.h"

HMODULE LoadUsersCommonResources(const CStdStr& directorySetting);
HMODULE LoadBrandResources(const CStdStr& directorySetting);
