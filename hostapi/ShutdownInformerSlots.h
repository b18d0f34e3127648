#pragma once
// The host side's shutdown informer with the slots that no caller uses filled (E_NOTIMPL) and
// stub IDispatch methods; the test host and the stand-in host program derive from it.

#include "hostapi/ILSShutdownInformer.h"
#include "platform/com/ComObject.h"

namespace hostapi {

class ShutdownInformerSlots : public platform::DispatchStubs<ILSShutdownInformer> {
public:
    HRESULT raw_unusedA() override { return E_NOTIMPL; }
    HRESULT raw_unusedB() override { return E_NOTIMPL; }
    HRESULT raw_unusedC() override { return E_NOTIMPL; }
    HRESULT raw_unusedD() override { return E_NOTIMPL; }
    HRESULT raw_unusedE() override { return E_NOTIMPL; }
    HRESULT raw_unusedF() override { return E_NOTIMPL; }
    HRESULT raw_unusedG() override { return E_NOTIMPL; }
    HRESULT raw_unusedH() override { return E_NOTIMPL; }

protected:
    ~ShutdownInformerSlots() = default;
};

}  // namespace hostapi
