/*
 * Creates a COM object asked for IUnknown, puts it into the running state with OleRun, then asks
 * it for the wanted interface. The first step that fails returns its HRESULT, leaving *object
 * null.
 */
#include "KIVOCommon/http/RunningInstance.h"

#include "platform/com/ComActivation.h"
#include "platform/com/ComPtr.h"

HRESULT CreateRunningInstance(REFCLSID clsid, REFIID iid, void** object) {
    *object = nullptr;
    IUnknown* raw = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&raw));
    if (FAILED(hr)) {
        return hr;
    }
    const IUnknownPtr unknown(raw, false);
    hr = OleRun(unknown);
    if (FAILED(hr)) {
        return hr;
    }
    return unknown->QueryInterface(iid, object);
}
