#pragma once
// What every dialog of the program offers its controls: registration and its window.

#include "platform/WinTypes.h"
#include "platform/ui/WindowTypes.h"

// One control of a dialog. The dialog owns the record and registers a pointer to it; `hwnd`
// is filled with the child window of `id` when the dialog initialises.
struct DialogControl {
    HWND hwnd = nullptr;
    int id = 0;
    DWORD anchorFlags = 0;  // AnchorFlags (DialogPlacement.h)
};

class ILSDialogBase {
public:
    // Registers the control; the dialog does not own it.
    virtual void AddControl(DialogControl* control) = 0;
    // The dialog's window; null while it does not run.
    virtual HWND GetHwnd() = 0;

protected:
    ~ILSDialogBase() = default;
};
