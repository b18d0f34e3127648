/*
 * Implements the window functions on the records of WindowTable. Each looks up its handle through
 * Find, which sets ERROR_INVALID_WINDOW_HANDLE on a miss, and then reads or changes the record.
 * Coordinates are converted with the table's ScreenRect and ClientOrigin, which walk up the
 * parents. SendMessageW routes a message to a dialog's procedure, falling back to
 * DefaultDialogMessage, or else to the combo-box handler. A WM_CLOSE on a dialog thus comes back
 * through the same procedure as a click on IDCANCEL.
 */
#include "platform/ui/WindowApi.h"

#include <algorithm>

#include "platform/LastError.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DialogProcedure.h"
#include "platform/ui/WindowTable.h"

using platform::Window;
using platform::WindowTable;

namespace {

// The window of `handle`, or null with the last error set.
Window* Find(HWND handle) {
    Window* window = WindowTable::Instance().Find(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

LRESULT DefaultDialogMessage(HWND dialog, UINT message) {
    if (message == WM_CLOSE) {
        // The cancel button's handle goes in lParam as a click would send it; it is null when the
        // dialog has no IDCANCEL control, and the command is sent all the same.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
    return 0;
}

}  // namespace

BOOL IsWindow(HWND window) {
    return WindowTable::Instance().Find(window) != nullptr ? TRUE : FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
    const Window* parent = Find(dialog);
    if (parent == nullptr) {
        return nullptr;
    }
    const auto& table = WindowTable::Instance();
    // Children are searched in creation order, so the first with the id wins; a listed child whose
    // record is gone is skipped.
    for (HWND child : parent->Children()) {
        const Window* control = table.Find(child);
        if (control != nullptr && control->Id() == id) {
            return child;
        }
    }
    return nullptr;
}

HWND GetActiveWindow() {
    return nullptr;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
    const Window* record = Find(window);
    if (record == nullptr || buffer == nullptr || size <= 0) {
        return 0;
    }
    // Leaves room for the NUL: the text "Hello" with size 3 copies "He", writes the NUL at index 2
    // and returns 2; size 1 writes only the NUL.
    const std::size_t count = std::min(record->Text().size(), static_cast<std::size_t>(size - 1));
    std::copy_n(record->Text().begin(), count, buffer);
    buffer[count] = u'\0';
    return static_cast<int>(count);
}

int GetWindowTextLengthW(HWND window) {
    const Window* record = Find(window);
    return record == nullptr ? 0 : static_cast<int>(record->Text().size());
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    Window* record = Find(window);
    if (record == nullptr) {
        return FALSE;
    }
    record->SetText(text == nullptr ? u"" : text);
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    Window* record = Find(window);
    if (record == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = !record->Enabled();
    record->SetEnabled(enable != FALSE);
    // The answer reflects the state before the change, so it is nonzero only when the window had
    // been disabled.
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    const Window* record = Find(window);
    return record != nullptr && record->Enabled() ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
    if (Find(window) == nullptr) {
        return nullptr;
    }
    auto& table = WindowTable::Instance();
    const HWND previous = table.Focus();
    // Any existing window takes the focus, whether it is enabled or not.
    table.SetFocus(window);
    return previous;
}

HWND GetFocus() {
    return WindowTable::Instance().Focus();
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    const Window* record = Find(window);
    if (record == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = WindowTable::Instance().ScreenRect(*record);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    const Window* record = Find(window);
    if (record == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = record->ClientRect();
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    const Window* record = Find(window);
    if (record == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT origin = WindowTable::Instance().ClientOrigin(*record);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* record = Find(window);
    if (record == nullptr) {
        return FALSE;
    }
    RECT rect = record->Rect();
    if ((flags & SWP_NOMOVE) == 0) {
        // Moving keeps the width and height: {10,10,110,60} moved to 20,30 becomes {20,30,120,80};
        // sizing, when asked, then measures from the new left and top.
        rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = rect.left + std::max(cx, 0);
        rect.bottom = rect.top + std::max(cy, 0);
    }
    record->SetRect(rect);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* record = Find(window);
    if (record == nullptr) {
        return 0;
    }
    // A dialog's procedure sees every message first; only when it reports the message as unhandled
    // does the default handling run, and that answers 0.
    if (platform::DialogProcedure* procedure = record->Procedure()) {
        LRESULT result = 0;
        if (procedure->DialogMessage(window, message, wParam, lParam, result)) {
            return result;
        }
        return DefaultDialogMessage(window, message);
    }
    // Matches "ComboBox" in any ASCII case; windows of other classes answer every message with 0.
    if (record->IsClass(u"COMBOBOX")) {
        return platform::ComboBoxMessage(*record, message, wParam, lParam);
    }
    return 0;
}
