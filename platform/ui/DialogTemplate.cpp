/*
 * Converts dialog units to pixels and keeps the process's table of dialog templates, a map by id
 * behind one mutex. A lookup returns a copy, so a caller holds no reference into the table.
 */
#include "platform/ui/DialogTemplate.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// units * base / divisor, rounded to nearest (halves away from zero).
LONG Scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    // Adding half the divisor with the product's sign before the truncating division rounds halves
    // away from zero: 3 x-units give 18/4, and (18 + 2) / 4 = 5; -3 give (-18 - 2) / 4 = -5.
    const long long half = product >= 0 ? divisor / 2 : -(divisor / 2);
    return static_cast<LONG>((product + half) / divisor);
}

struct TemplateTable {
    std::mutex lock;
    std::map<WORD, DialogTemplate> templates;
};

TemplateTable& Templates() {
    static TemplateTable table;
    return table;
}

}  // namespace

RECT DialogUnitsToPixels(const DialogUnitRect& rect) {
    const LONG left = Scale(rect.x, kBaseUnitX, 4);
    const LONG top = Scale(rect.y, kBaseUnitY, 8);
    // Right and bottom are the scaled origin plus the scaled size, so a control's pixel size does
    // not depend on where it sits.
    return {left, top, left + Scale(rect.cx, kBaseUnitX, 4), top + Scale(rect.cy, kBaseUnitY, 8)};
}

void AddDialogTemplate(DialogTemplate dialogTemplate) {
    TemplateTable& table = Templates();
    const std::lock_guard<std::mutex> hold(table.lock);
    const WORD id = dialogTemplate.id;
    table.templates.insert_or_assign(id, std::move(dialogTemplate));
}

std::optional<DialogTemplate> FindDialogTemplate(WORD id) {
    TemplateTable& table = Templates();
    const std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.templates.find(id);
    if (found == table.templates.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace platform
