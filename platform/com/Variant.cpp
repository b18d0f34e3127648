/*
 * Manages the lifetime of VARIANT values. VariantClear frees what the tag marks as owned (a
 * SAFEARRAY, a BSTR or an interface reference), and VariantCopy makes a deep copy. _variant_t
 * wraps both and turns failures into _com_issue_error. Its assignments build a temporary and swap
 * it in, so a failed copy leaves the target intact. Tags outside the known set are refused with
 * DISP_E_BADVARTYPE before anything is freed.
 */
#include "platform/com/Variant.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/com/ComError.h"

namespace {

// Tags whose value is held in the VARIANT itself.
bool IsPlainType(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UI1:
            return true;
        default:
            return false;
    }
}

bool IsArrayType(VARTYPE vt) {
    // VT_ARRAY plus bits inside VT_TYPEMASK only. Example: VT_ARRAY | VT_BSTR (0x2008) passes,
    // while 0x6008 fails on its extra high bit. The element type itself is not checked here.
    return (vt & VT_ARRAY) != 0 && (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0;
}

bool IsKnownType(VARTYPE vt) {
    return IsPlainType(vt) || IsArrayType(vt) || vt == VT_BSTR || vt == VT_UNKNOWN ||
           vt == VT_DISPATCH;
}

void Check(HRESULT hr) {
    if (FAILED(hr)) {
        _com_issue_error(hr);
    }
}

// A `long` as LONG; DISP_E_OVERFLOW when it does not fit.
LONG ToLong(long value) {
    // Trips only where `long` is wider than LONG; for example, 2147483648 throws DISP_E_OVERFLOW.
    if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max()) {
        _com_issue_error(DISP_E_OVERFLOW);
    }
    return static_cast<LONG>(value);
}

// `object`, with a reference added when `addRef`.
template <class Interface>
Interface* Referenced(Interface* object, bool addRef) {
    if (addRef && object != nullptr) {
        object->AddRef();
    }
    return object;
}

}  // namespace

void VariantInit(VARIANT* variant) {
    std::memset(variant, 0, sizeof *variant);
}

HRESULT VariantClear(VARIANT* variant) {
    if (variant == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsKnownType(variant->vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (IsArrayType(variant->vt)) {
        // A locked array fails here, and the variant keeps its content and tag.
        const HRESULT hr = SafeArrayDestroy(variant->parray);
        if (FAILED(hr)) {
            return hr;
        }
    } else if (variant->vt == VT_BSTR) {
        SysFreeString(variant->bstrVal);
    } else if (variant->vt == VT_UNKNOWN && variant->punkVal != nullptr) {
        variant->punkVal->Release();
    } else if (variant->vt == VT_DISPATCH && variant->pdispVal != nullptr) {
        variant->pdispVal->Release();
    }
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (destination == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    // Without this return, clearing the destination would free the source's content before it is
    // copied.
    if (destination == source) {
        return S_OK;
    }
    // Checked before the clear, so an unknown source tag leaves the destination untouched.
    if (!IsKnownType(source->vt)) {
        return DISP_E_BADVARTYPE;
    }
    HRESULT hr = VariantClear(destination);
    if (FAILED(hr)) {
        return hr;
    }
    // A bitwise copy whose owned parts are then replaced by copies or given new references. The
    // destination is already cleared, so a failed copy leaves it VT_EMPTY.
    VARIANT copy = *source;
    if (IsArrayType(source->vt)) {
        hr = source->parray == nullptr ? S_OK : SafeArrayCopy(source->parray, &copy.parray);
    } else if (source->vt == VT_BSTR) {
        hr = platform::DuplicateBstr(source->bstrVal, &copy.bstrVal);
    } else if (source->vt == VT_UNKNOWN && source->punkVal != nullptr) {
        source->punkVal->AddRef();
    } else if (source->vt == VT_DISPATCH && source->pdispVal != nullptr) {
        source->pdispVal->AddRef();
    }
    if (SUCCEEDED(hr)) {
        *destination = copy;
    }
    return hr;
}

HRESULT platform::DuplicateBstr(BSTR source, BSTR* copy) {
    if (source == nullptr) {
        *copy = nullptr;
        return S_OK;
    }
    *copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
    return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
}

std::string_view platform::ByteArrayView(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) {
        return {};
    }
    // A view into the array's own data, valid only while that array lives unchanged; elements are
    // bytes, so the count is the length.
    return {static_cast<const char*>(value.parray->pvData), value.parray->rgsabound[0].cElements};
}

_variant_t::_variant_t(const VARIANT& source) {
    VariantInit(this);
    Check(VariantCopy(this, &source));
}

_variant_t::_variant_t(VARIANT& source, bool copy) {
    VariantInit(this);
    if (copy) {
        Check(VariantCopy(this, &source));
    } else {
        // The source's content is taken over and the source reset to VT_EMPTY, so only one owner
        // remains.
        Attach(source);
    }
}

_variant_t::_variant_t(const _variant_t& other) : _variant_t(static_cast<const VARIANT&>(other)) {}

_variant_t::_variant_t(_variant_t&& other) noexcept : VARIANT(other) {
    // The move copies the bits and empties `other`, with no reference or allocation change.
    VariantInit(&other);
}

_variant_t::_variant_t(const char16_t* text) {
    VariantInit(this);
    // A null text gives VT_BSTR with a null bstrVal.
    if (text != nullptr) {
        bstrVal = SysAllocString(text);
        if (bstrVal == nullptr) {
            _com_issue_error(E_OUTOFMEMORY);
        }
    }
    vt = VT_BSTR;
}

_variant_t::_variant_t(const _bstr_t& text) {
    VariantInit(this);
    Check(platform::DuplicateBstr(text.GetBSTR(), &bstrVal));
    vt = VT_BSTR;
}

_variant_t::_variant_t(LONG value, VARTYPE type) {
    VariantInit(this);
    switch (type) {
        case VT_I4:
            lVal = value;
            break;
        case VT_ERROR:
            scode = value;
            break;
        case VT_BOOL:
            // Any nonzero value becomes VARIANT_TRUE.
            boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        default:
            _com_issue_error(E_INVALIDARG);
    }
    vt = type;
}

_variant_t::_variant_t(long value, VARTYPE type) : _variant_t(ToLong(value), type) {}

_variant_t::_variant_t(double value, VARTYPE type) {
    VariantInit(this);
    switch (type) {
        case VT_R8:
            dblVal = value;
            break;
        case VT_DATE:
            date = value;
            break;
        default:
            _com_issue_error(E_INVALIDARG);
    }
    vt = type;
}

_variant_t::_variant_t(const CY& value) noexcept {
    VariantInit(this);
    vt = VT_CY;
    cyVal = value;
}

_variant_t::_variant_t(IDispatch* object, bool addRef) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = Referenced(object, addRef);
}

_variant_t::_variant_t(IUnknown* object, bool addRef) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = Referenced(object, addRef);
}

_variant_t::~_variant_t() {
    VariantClear(this);
}

_variant_t& _variant_t::operator=(const _variant_t& other) {
    return *this = static_cast<const VARIANT&>(other);
}

_variant_t& _variant_t::operator=(_variant_t&& other) noexcept {
    // The old content ends up in `moved` and is cleared by its destructor.
    _variant_t moved(std::move(other));
    Swap(moved);
    return *this;
}

_variant_t& _variant_t::operator=(const VARIANT& other) {
    if (&other != this) {
        // Built aside and then swapped, so a throwing copy leaves *this as it was.
        _variant_t copy(other);
        Swap(copy);
    }
    return *this;
}

void _variant_t::Clear() {
    Check(VariantClear(this));
}

void _variant_t::Attach(VARIANT& source) {
    if (&source == this) {
        return;
    }
    Clear();
    // Taken bitwise and the source emptied, so the content has one owner.
    static_cast<VARIANT&>(*this) = source;
    VariantInit(&source);
}

VARIANT _variant_t::Detach() noexcept {
    const VARIANT content = *this;
    // The caller now owns the returned content and must clear it.
    VariantInit(this);
    return content;
}

VARIANT* _variant_t::GetAddress() {
    // Emptied first so that a callee writing through the address does not overwrite owned content.
    Clear();
    return this;
}

_variant_t::operator _bstr_t() const {
    if (vt != VT_BSTR) {
        _com_issue_error(DISP_E_TYPEMISMATCH);
    }
    // The `true` argument makes _bstr_t hold its own copy; the variant keeps its BSTR.
    return _bstr_t(bstrVal, true);
}

void _variant_t::Swap(_variant_t& other) noexcept {
    std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(other));
}

// VT_ERROR holding DISP_E_PARAMNOTFOUND, the value passed for an omitted optional argument.
const _variant_t vtMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);
