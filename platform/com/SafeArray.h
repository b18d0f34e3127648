#pragma once
// SAFEARRAY: a one-dimensional array of OLE Automation values with its element type, bounds
// and a lock count. Arrays come from SafeArrayCreateVector or SafeArrayCopy only.
//
// Element types: VT_UI1, VT_I2, VT_I4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH,
// VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN. The elements start zeroed (null BSTRs and
// interfaces, VT_EMPTY variants) and belong to the array: destroying it frees BSTRs, releases
// interfaces and clears variants.
//
// A null array argument answers E_INVALIDARG (SafeArrayDestroy: S_OK).

#include "platform/WinTypes.h"
#include "platform/com/VarType.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

using LPSAFEARRAY = SAFEARRAY*;

// fFeatures bits.
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// A new array of `count` zeroed elements indexed from `lowerBound`; null for an element type
// not listed above or when memory runs out.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
// Frees the elements and the array. DISP_E_ARRAYISLOCKED (nothing freed) while its data is
// accessed; S_OK for null.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy (BSTRs copied, interfaces referenced, variants copied) into *copy, unlocked.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);

// Locks the array and gives the address of its first element. Each access is undone by one
// SafeArrayUnaccessData; E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// 1 for an array, 0 for null.
UINT SafeArrayGetDim(SAFEARRAY* array);
// Size in bytes of one element; 0 for null.
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Bounds of dimension `dimension` (1 only, else DISP_E_BADINDEX). The upper bound of an
// empty array is its lower bound - 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);

// Element at *index (DISP_E_BADINDEX outside the bounds). Get writes a copy to `value`: a
// new BSTR to a BSTR*, a new reference to an interface pointer, a copy to a VARIANT* (whose
// old content is overwritten, not cleared). Put stores a copy of `value`, which is the BSTR
// itself, the interface pointer itself, or the address of the VARIANT or number; the old
// element is freed.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* value);
