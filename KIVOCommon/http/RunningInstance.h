#pragma once
// Creation of the platform's COM objects as the web-service layer makes them: an instance
// asked for IUnknown, put into the running state, then asked for the interface wanted.

#include "platform/com/Unknown.h"

// A new running object of class `clsid` as `iid` into *object (one reference for the
// caller). On failure the HRESULT of the step that failed, with *object null.
HRESULT CreateRunningInstance(REFCLSID clsid, REFIID iid, void** object);
