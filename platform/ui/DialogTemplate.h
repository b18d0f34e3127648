#pragma once
// Dialog templates as data: the dialog's title, place, size, style and font, and its
// controls, in dialog units. The templates are compiled into the program and kept in one
// table for the process, by id.
//
// Dialog units become pixels at fixed base units, those of an 8-point dialog font at 96 DPI:
// 4 horizontal units are 6 pixels and 8 vertical units 13 pixels (rounded to nearest).

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WindowTypes.h"

namespace platform {

struct DialogUnitRect {
    int x;
    int y;
    int cx;
    int cy;
};

struct DialogFont {
    std::u16string name;
    WORD pointSize = 8;
    WORD weight = 400;
    BYTE charset = 1;
};

struct DialogItemTemplate {
    // "STATIC", "EDIT", "COMBOBOX" or "BUTTON".
    std::u16string className;
    int id;
    std::u16string text;
    DialogUnitRect rect;
    DWORD style;
};

struct DialogTemplate {
    WORD id;
    std::u16string title;
    // The client area's place and size.
    DialogUnitRect rect;
    DWORD style;
    DialogFont font;
    std::vector<DialogItemTemplate> items;
};

// The pixel rectangle (left, top, right, bottom) of a rectangle in dialog units.
RECT DialogUnitsToPixels(const DialogUnitRect& rect);

// Adds the template to the process's table, replacing one of the same id.
void AddDialogTemplate(DialogTemplate dialogTemplate);
std::optional<DialogTemplate> FindDialogTemplate(WORD id);

}  // namespace platform
