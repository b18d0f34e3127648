#pragma once
// The version record that the build embeds in every binary that holds this code (the
// project's version), so that the binary's file version can be read from its bytes.

#include "platform/system/VersionInfo.h"

extern const platform::VersionRecord OwnVersionRecord;
