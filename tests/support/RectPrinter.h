#pragma once
// Prints a RECT in test messages as {left, top, right, bottom}.

#include <ostream>

#include "platform/ui/WindowTypes.h"

inline void PrintTo(const RECT& rect, std::ostream* out) {
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
         << "}";
}
