#pragma once
// What a dialog does with the messages sent to it.

#include "platform/ui/WindowTypes.h"

namespace platform {

class DialogProcedure {
public:
    // Handles a message sent to `dialog`, setting `result`; false leaves the message to the
    // default handling.
    virtual bool DialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT& result) = 0;

protected:
    ~DialogProcedure() = default;
};

}  // namespace platform
