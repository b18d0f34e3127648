#pragma once
// VARIANT: a tagged OLE Automation value, and _variant_t, its owner.
//
// Types held: VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH,
// VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_UI1, and VT_ARRAY with any SAFEARRAY element type
// (platform/SafeArray.h). A VARIANT owns its BSTR, its interface reference and its array.
// Other tags answer DISP_E_BADVARTYPE.

#include <concepts>
#include <string_view>
#include <type_traits>

#include "platform/com/BstrT.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/com/VarType.h"

// Currency: a count of ten-thousandths in int64, with its low and high 32-bit halves.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};
static_assert(sizeof(CY) == 8);

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;             // VT_I4
        BYTE bVal;             // VT_UI1
        SHORT iVal;            // VT_I2
        double dblVal;         // VT_R8
        VARIANT_BOOL boolVal;  // VT_BOOL
        SCODE scode;           // VT_ERROR
        CY cyVal;              // VT_CY
        DATE date;             // VT_DATE
        BSTR bstrVal;          // VT_BSTR
        IUnknown* punkVal;     // VT_UNKNOWN
        IDispatch* pdispVal;   // VT_DISPATCH
        SAFEARRAY* parray;     // VT_ARRAY | element type
    };
};

using LPVARIANT = VARIANT*;

// Makes `variant` VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* variant);
// Frees what `variant` owns and makes it VT_EMPTY. E_INVALIDARG for null; DISP_E_BADVARTYPE
// for an unknown tag and DISP_E_ARRAYISLOCKED for an accessed array, both leaving it as it was.
HRESULT VariantClear(VARIANT* variant);
// Clears `destination`, then makes it a deep copy of `source`: BSTRs copied with their full
// length, interfaces referenced, arrays copied. E_INVALIDARG for null, DISP_E_BADVARTYPE,
// E_OUTOFMEMORY (destination then VT_EMPTY).
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

namespace platform {

// A new BSTR with the same bytes as `source` (embedded NULs and odd byte lengths kept) into
// *copy; null stays null. E_OUTOFMEMORY.
HRESULT DuplicateBstr(BSTR source, BSTR* copy);

// The bytes of a VT_ARRAY | VT_UI1 value where the array holds them; empty for any other.
std::string_view ByteArrayView(const VARIANT& value);

}  // namespace platform

// Owner of one VARIANT. Failures throw _com_error.
class _variant_t : public VARIANT {
public:
    _variant_t() noexcept { VariantInit(this); }
    // Deep copy.
    _variant_t(const VARIANT& source);
    // With `copy` false, takes over `source`'s content and leaves it VT_EMPTY.
    _variant_t(VARIANT& source, bool copy);
    _variant_t(const _variant_t& other);
    _variant_t(_variant_t&& other) noexcept;
    // VT_BSTR with a copy of the text; null text gives a null BSTR.
    _variant_t(const char16_t* text);
    // Narrow text would otherwise silently become VT_BOOL; use _bstr_t.
    _variant_t(const char* text) = delete;
    // VT_BSTR with a copy of the text, full length.
    _variant_t(const _bstr_t& text);
    // VT_I4, VT_ERROR (an SCODE) or VT_BOOL (non-zero is VARIANT_TRUE); other tags
    // E_INVALIDARG.
    _variant_t(LONG value, VARTYPE vt = VT_I4);
    // As the LONG form; DISP_E_OVERFLOW when the value does not fit 32 bits.
    _variant_t(long value, VARTYPE vt = VT_I4);
    // VT_R8 or VT_DATE; other tags E_INVALIDARG.
    _variant_t(double value, VARTYPE vt = VT_R8);
    _variant_t(const CY& value) noexcept;
    // VT_BOOL; only a bool converts (no pointer or number).
    template <class Bool>
    requires std::same_as<Bool, bool> _variant_t(Bool value)
    noexcept {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // VT_DISPATCH / VT_UNKNOWN holding `object`, with a reference of its own unless `addRef`
    // is false (then it takes over the caller's).
    _variant_t(IDispatch* object, bool addRef = true) noexcept;
    _variant_t(IUnknown* object, bool addRef = true) noexcept;
    // A failure to clear (an accessed array) leaves the content unreleased.
    ~_variant_t();

    _variant_t& operator=(const _variant_t& other);
    _variant_t& operator=(_variant_t&& other) noexcept;
    _variant_t& operator=(const VARIANT& other);

    void Clear();
    // Clears this, then takes over `source`'s content and leaves it VT_EMPTY.
    void Attach(VARIANT& source);
    // Hands the content over and leaves this VT_EMPTY.
    VARIANT Detach() noexcept;
    VARIANT& GetVARIANT() noexcept { return *this; }
    // Clears this and returns it for a callee to fill.
    VARIANT* GetAddress();

    // The text of a VT_BSTR (a null BSTR gives a null _bstr_t); other tags throw
    // DISP_E_TYPEMISMATCH.
    operator _bstr_t() const;

private:
    void Swap(_variant_t& other) noexcept;
};

// The value that stands for an omitted optional argument: VT_ERROR, DISP_E_PARAMNOTFOUND.
extern const _variant_t vtMissing;
