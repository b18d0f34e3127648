/*
 * Implements one-dimensional SAFEARRAYs. Each array is an ArrayBlock, a SAFEARRAY followed by its
 * VARTYPE, with the elements in a separate zeroed calloc block. A table of element kinds gives
 * each type's size and feature flags, and CopyElement and ClearElement hold the ownership rules
 * for BSTRs, interfaces and variants. All indexed access goes through OffsetOf and ElementAt. The
 * lock count raised by SafeArrayAccessData makes SafeArrayDestroy refuse until it is lowered again
 * by SafeArrayUnaccessData.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/Variant.h"

namespace {

// The descriptor with the element type, as every array of this module is allocated.
struct ArrayBlock : SAFEARRAY {
    // Read back by TypeOf through a static_cast, which holds only for arrays made by
    // SafeArrayCreateVector.
    VARTYPE vt;
};

VARTYPE TypeOf(const SAFEARRAY* array) {
    return static_cast<const ArrayBlock*>(array)->vt;
}

struct ElementKind {
    VARTYPE vt;
    ULONG size;
    USHORT features;
};

// Searched linearly by FindKind; a type missing from this table makes SafeArrayCreateVector return
// null.
constexpr ElementKind elementKinds[] = {
    {VT_UI1, sizeof(BYTE), 0},
    {VT_I2, sizeof(SHORT), 0},
    {VT_I4, sizeof(LONG), 0},
    {VT_R8, sizeof(double), 0},
    {VT_CY, sizeof(CY), 0},
    {VT_DATE, sizeof(DATE), 0},
    {VT_BSTR, sizeof(BSTR), FADF_BSTR},
    {VT_DISPATCH, sizeof(IDispatch*), FADF_DISPATCH},
    {VT_ERROR, sizeof(SCODE), 0},
    {VT_BOOL, sizeof(VARIANT_BOOL), 0},
    {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
    {VT_UNKNOWN, sizeof(IUnknown*), FADF_UNKNOWN},
};

const ElementKind* FindKind(VARTYPE vt) {
    for (const ElementKind& kind : elementKinds) {
        if (kind.vt == vt) {
            return &kind;
        }
    }
    return nullptr;
}

// Frees what one element owns and zeroes it.
void ClearElement(VARTYPE vt, void* element, ULONG size) {
    if (vt == VT_BSTR) {
        SysFreeString(*static_cast<BSTR*>(element));
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        // Null interface slots are skipped, so zeroed elements can be cleared.
        if (auto* object = *static_cast<IUnknown**>(element)) {
            object->Release();
        }
    } else if (vt == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(element));
    }
    // The slot is zeroed afterwards so that it reads as a null BSTR, a null interface or a
    // VT_EMPTY variant.
    std::memset(element, 0, size);
}

// Copies one element from `source` into the uninitialised `target`.
HRESULT CopyElement(VARTYPE vt, const void* source, void* target, ULONG size) {
    if (vt == VT_BSTR) {
        // DuplicateBstr copies by byte length, so embedded nulls survive, and a null BSTR stays
        // null.
        return platform::DuplicateBstr(*static_cast<const BSTR*>(source),
                                       static_cast<BSTR*>(target));
    }
    if (vt == VT_VARIANT) {
        // The target holds garbage, and VariantCopy clears its destination first; initialising it
        // keeps that clear from freeing a stray pointer.
        VariantInit(static_cast<VARIANT*>(target));
        return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
    }
    std::memcpy(target, source, size);
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (auto* object = *static_cast<IUnknown* const*>(source)) {
            object->AddRef();
        }
    }
    return S_OK;
}

void* ElementAt(SAFEARRAY* array, ULONG offset) {
    // The product is taken in size_t so that it is not cut to ULONG.
    return static_cast<char*>(array->pvData) + static_cast<std::size_t>(offset) * array->cbElements;
}

// The offset of element *index, or DISP_E_BADINDEX / E_INVALIDARG.
HRESULT OffsetOf(SAFEARRAY* array, const LONG* index, ULONG& offset) {
    if (array == nullptr || index == nullptr) {
        return E_INVALIDARG;
    }
    // Worked in long long so that the subtraction cannot overflow LONG. Example: lower bound -2
    // and 5 elements: index 2 gives position 4 (valid), while index 3 gives 5 and index -3 gives
    // -1, both DISP_E_BADINDEX.
    const long long position = static_cast<long long>(*index) - array->rgsabound[0].lLbound;
    if (position < 0 || position >= array->rgsabound[0].cElements) {
        return DISP_E_BADINDEX;
    }
    offset = static_cast<ULONG>(position);
    return S_OK;
}

void FreeArray(SAFEARRAY* array) {
    std::free(array->pvData);
    // Deleted as ArrayBlock, the type that was allocated.
    delete static_cast<ArrayBlock*>(array);
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    const ElementKind* kind = FindKind(vt);
    if (kind == nullptr) {
        return nullptr;
    }
    // Value-initialised, so cLocks starts at 0.
    auto* block = new (std::nothrow) ArrayBlock{};
    if (block == nullptr) {
        return nullptr;
    }
    block->vt = vt;
    block->cDims = 1;
    // The table's flag marks BSTR, interface and variant arrays; FADF_HAVEVARTYPE is set on every
    // array.
    block->fFeatures = FADF_HAVEVARTYPE | kind->features;
    block->cbElements = kind->size;
    block->rgsabound[0] = {count, lowerBound};
    // Never null, so that an empty array has a data address too.
    block->pvData = std::calloc(count == 0 ? 1 : count, kind->size);
    if (block->pvData == nullptr) {
        delete block;
        return nullptr;
    }
    return block;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) {
        return S_OK;
    }
    // A locked array is left whole: no element is cleared and nothing is freed.
    if (array->cLocks > 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        ClearElement(TypeOf(array), ElementAt(array, i), array->cbElements);
    }
    FreeArray(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (array == nullptr || copy == nullptr) {
        return E_INVALIDARG;
    }
    *copy = nullptr;
    const SAFEARRAYBOUND bound = array->rgsabound[0];
    // The new elements start zeroed, so when a copy fails part way, destroying `made` frees only
    // the elements already copied.
    SAFEARRAY* made = SafeArrayCreateVector(TypeOf(array), bound.lLbound, bound.cElements);
    if (made == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < bound.cElements; ++i) {
        const HRESULT hr =
            CopyElement(TypeOf(array), ElementAt(array, i), ElementAt(made, i), made->cbElements);
        if (FAILED(hr)) {
            SafeArrayDestroy(made);
            return hr;
        }
    }
    *copy = made;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) {
        return E_INVALIDARG;
    }
    // A count, not a flag: each of several accesses needs its own SafeArrayUnaccessData before
    // SafeArrayDestroy succeeds.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (array == nullptr) {
        return E_INVALIDARG;
    }
    if (array->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --array->cLocks;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr) {
        return E_INVALIDARG;
    }
    *vt = TypeOf(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
    if (array == nullptr || bound == nullptr) {
        return E_INVALIDARG;
    }
    if (dimension != 1) {
        return DISP_E_BADINDEX;
    }
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
    const HRESULT hr = SafeArrayGetLBound(array, dimension, bound);
    if (SUCCEEDED(hr)) {
        *bound =
            static_cast<LONG>(*bound + static_cast<long long>(array->rgsabound[0].cElements) - 1);
    }
    return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* value) {
    ULONG offset = 0;
    HRESULT hr = OffsetOf(array, index, offset);
    if (SUCCEEDED(hr) && value == nullptr) {
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        return hr;
    }
    // CopyElement writes into `value` without clearing it, so a BSTR or interface already there is
    // overwritten, not freed.
    return CopyElement(TypeOf(array), ElementAt(array, offset), value, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* value) {
    ULONG offset = 0;
    HRESULT hr = OffsetOf(array, index, offset);
    // When OffsetOf failed, the array may be null, so TypeOf is not called on it.
    const VARTYPE vt = SUCCEEDED(hr) ? TypeOf(array) : VT_EMPTY;
    // A BSTR or interface is passed itself; everything else by address.
    const bool passedItself = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH;
    // A null BSTR or interface is a value that can be stored; other types need an address to read
    // from.
    if (SUCCEEDED(hr) && value == nullptr && !passedItself) {
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        return hr;
    }
    BSTR text = static_cast<BSTR>(value);
    IUnknown* object = static_cast<IUnknown*>(value);
    // CopyElement expects the address of an element, so a BSTR or interface passed itself is
    // wrapped in a local variable first. Example: for VT_BSTR, &text serves as the BSTR* of a
    // one-element source.
    const void* source = vt == VT_BSTR  ? static_cast<const void*>(&text)
                         : passedItself ? static_cast<const void*>(&object)
                                        : value;
    // Copied aside first, so that a failed copy leaves the old element in place.
    alignas(VARIANT) unsigned char copy[sizeof(VARIANT)];
    // The buffer holds any element kind, since a VARIANT has CY, double and pointer members.
    hr = CopyElement(vt, source, copy, array->cbElements);
    if (SUCCEEDED(hr)) {
        void* element = ElementAt(array, offset);
        // The old element is freed only after the copy exists, so storing a value that the slot
        // already holds still works.
        ClearElement(vt, element, array->cbElements);
        // The copy's ownership moves into the slot bytewise, with no further AddRef or allocation.
        std::memcpy(element, copy, array->cbElements);
    }
    return hr;
}
