#pragma once
// A module's file version: major, minor, build, revision.

#include "platform/WinTypes.h"

struct FileVersion {
    WORD major = 0;
    WORD minor = 0;
    WORD build = 0;
    WORD revision = 0;
};
