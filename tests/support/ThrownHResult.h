#pragma once
// The HRESULT of the _com_error that `action` throws, or S_OK when it throws nothing.

#include "platform/com/ComError.h"

template <class Action>
HRESULT ThrownHResult(Action&& action) {
    try {
        action();
    } catch (const _com_error& error) {
        return error.Error();
    }
    return S_OK;
}
