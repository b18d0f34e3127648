/*
 * Maps ProgIDs to CLSIDs, creates in-process objects through the class table, and runs objects
 * that support IRunnableObject.
 */
#include "platform/com/ComActivation.h"

#include "platform/com/ClassTable.h"
#include "platform/com/IRunnableObject.h"

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (progId == nullptr || clsid == nullptr) {
        return E_INVALIDARG;
    }
    // On a miss, *clsid is set to CLSID_NULL before CO_E_CLASSSTRING is returned.
    if (!platform::ClassTable::FindProgId(progId, *clsid)) {
        *clsid = CLSID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    // A context such as CLSCTX_LOCAL_SERVER alone finds no class, since the table holds only
    // in-process entries.
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    return platform::ClassTable::Create(clsid, iid, object);
}

HRESULT OleRun(IUnknown* object) {
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    IRunnableObject* runnable = nullptr;
    // An object without IRunnableObject already counts as running.
    if (FAILED(object->QueryInterface(uuidof<IRunnableObject>(),
                                      reinterpret_cast<void**>(&runnable)))) {
        return S_OK;
    }
    const HRESULT hr = runnable->Run(nullptr);
    // Releases the reference that QueryInterface added.
    runnable->Release();
    return hr;
}
