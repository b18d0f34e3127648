#pragma once
// The module's own string table: the English texts of its language library, compiled in from
// that library's file (resources/en/KIVOHPRMSync32-en.dll) when the module is built, so that a
// language without a library of its own still shows English texts.

#include <span>

#include "platform/WinTypes.h"

struct CompiledString {
    UINT id;
    const char* utf8;
};

std::span<const CompiledString> CompiledEnglishStrings();
