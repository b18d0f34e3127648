#pragma once
// The HRESULT that `action` throws bare (as a `long`), or S_OK when it throws nothing.

#include "platform/WinTypes.h"

template <class Action>
HRESULT ThrownBareHResult(Action&& action) {
    try {
        action();
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}
