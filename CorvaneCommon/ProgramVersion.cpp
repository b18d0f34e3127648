#include "CorvaneCommon/ProgramVersion.h"

#include <cstdio>
#include <string>

// LS_VERSION_MAJOR, _MINOR, _PATCH and _BUILD come from the project's version.
const char* ProgramVersionText() {
    static const std::string text = [] {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%d.%02d.%d (%d)", LS_VERSION_MAJOR, LS_VERSION_MINOR,
                      LS_VERSION_PATCH, LS_VERSION_BUILD);
        return std::string(buffer);
    }();
    return text.c_str();
}
