#include "platform/com/OleConvert.h"

#include <cmath>
#include <string_view>

#include "platform/text/DateText.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberText.h"
#include "platform/text/OleDate.h"

namespace {

std::u16string_view TextOf(BSTR text) {
    // A null BSTR reads as empty text; SysStringLen gives the stored length, so embedded null
    // characters are kept.
    return text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text));
}

// The number of a text in locale `lcid`.
HRESULT ParseNumber(std::u16string_view text, LCID lcid, platform::DecimalNumber& number) {
    const platform::LocaleInfo* locale = platform::FindLocale(lcid);
    // An id that FindLocale does not know fails here, before any parsing.
    if (locale == nullptr) {
        return E_INVALIDARG;
    }
    return platform::ParseNumberText(text, *locale, number);
}

HRESULT DoubleFromText(std::u16string_view text, LCID lcid, double& value) {
    platform::DecimalNumber number;
    const HRESULT hr = ParseNumber(text, lcid, number);
    return FAILED(hr) ? hr : platform::DecimalToDouble(number, value);
}

// The numeric value of a non-text source.
HRESULT NumberOf(const VARIANT& source, double& value) {
    switch (source.vt) {
        case VT_EMPTY:
            value = 0.0;
            return S_OK;
        case VT_I2:
            value = source.iVal;
            return S_OK;
        case VT_I4:
            value = source.lVal;
            return S_OK;
        case VT_UI1:
            value = source.bVal;
            return S_OK;
        case VT_R8:
            value = source.dblVal;
            return S_OK;
        case VT_DATE:
            value = source.date;
            return S_OK;
        case VT_BOOL:
            value = source.boolVal;
            return S_OK;
        case VT_CY:
            // Currency is an integer count of ten-thousandths: 12345 becomes 1.2345.
            value = static_cast<double>(source.cyVal.int64) / 10000.0;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToDate(const VARIANT& source, double& value) {
    if (source.vt == VT_BSTR) {
        return platform::ParseDateText(TextOf(source.bstrVal), platform::UserLocale(), value);
    }
    const HRESULT hr = NumberOf(source, value);
    if (FAILED(hr)) {
        return hr;
    }
    // Beyond the last second of the last day the date no longer exists.
    const bool inRange = value > platform::kMinDateDay - 1.0 && value < platform::kMaxDateDay + 1.0;
    return inRange ? S_OK : DISP_E_OVERFLOW;
}

HRESULT ToDouble(const VARIANT& source, double& value) {
    if (source.vt == VT_BSTR) {
        return DoubleFromText(TextOf(source.bstrVal), LOCALE_USER_DEFAULT, value);
    }
    return NumberOf(source, value);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT /*flags*/,
                          VARTYPE vt) {
    if (destination == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    if (vt == source->vt) {
        // With matching types the result is a plain VariantCopy, even for tags such as VT_BSTR
        // that are not converted otherwise.
        return destination == source ? S_OK : VariantCopy(destination, source);
    }
    if (vt != VT_DATE && vt != VT_R8) {
        return DISP_E_TYPEMISMATCH;
    }
    double value = 0.0;
    // The value is read out of the source before the destination is cleared, which keeps it valid
    // when destination and source are the same VARIANT, and a failed conversion leaves the
    // destination as it was.
    HRESULT hr = vt == VT_DATE ? ToDate(*source, value) : ToDouble(*source, value);
    if (FAILED(hr)) {
        return hr;
    }
    hr = VariantClear(destination);
    if (FAILED(hr)) {
        return hr;
    }
    // VariantClear has left the destination VT_EMPTY; only the tag and the one member are then
    // set.
    destination->vt = vt;
    if (vt == VT_DATE) {
        destination->date = value;
    } else {
        destination->dblVal = value;
    }
    return S_OK;
}

HRESULT VarR8FromStr(const OLECHAR* text, LCID lcid, ULONG /*flags*/, double* value) {
    if (text == nullptr || value == nullptr) {
        return E_INVALIDARG;
    }
    // The text is read up to its terminating null.
    return DoubleFromText(text, lcid, *value);
}

HRESULT VarCyFromStr(const OLECHAR* text, LCID lcid, ULONG /*flags*/, CY* value) {
    if (text == nullptr || value == nullptr) {
        return E_INVALIDARG;
    }
    platform::DecimalNumber number;
    HRESULT hr = ParseNumber(text, lcid, number);
    if (FAILED(hr)) {
        return hr;
    }
    std::int64_t amount = 0;
    hr = platform::DecimalToTenThousandths(number, amount);
    // *value is written only on success, so an overflow leaves the caller's CY unchanged.
    if (SUCCEEDED(hr)) {
        value->int64 = amount;
    }
    return hr;
}
