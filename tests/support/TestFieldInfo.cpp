/*
 * Implements the field-info fake: most getters log "<method> <field name>" into the shared log,
 * then answer either the HRESULT a test ordered for that operation or the row's value. Pointer
 * checks come before logging, so a null out argument gives E_POINTER with nothing logged, while an
 * ordered failure is logged and leaves the out argument unset.
 */
#include "tests/support/TestFieldInfo.h"

#include "platform/text/CodePage.h"

namespace testsupport {

namespace {

VARIANT_BOOL Flag(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

BSTR NewBstr(const std::u16string& text) {
    // Copies by explicit length, so embedded NUL characters survive.
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

HRESULT TestFieldInfo::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object, {{IID_IUnknown, this}, {uuidof<ILSKIVOFieldInfo>(), this}});
}

HRESULT TestFieldInfo::Enter(FieldOp op, const char* method) {
    log_->calls.push_back(std::string(method) + " " + platform::Utf16ToUtf8(field_.name));
    const auto failure = field_.failures.find(op);
    // A missing entry means success; for example failures {FieldType: E_FAIL} makes
    // raw_get_FieldType log its call and return E_FAIL.
    return failure == field_.failures.end() ? S_OK : failure->second;
}

template <class T>
HRESULT TestFieldInfo::Answer(FieldOp op, const char* method, T value, T* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = Enter(op, method);
    // On failure *out keeps whatever the caller had in it.
    if (SUCCEEDED(hr)) {
        *out = value;
    }
    return hr;
}

HRESULT TestFieldInfo::raw_get_DisplayName(BSTR* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT hr = Enter(FieldOp::DisplayName, "raw_get_DisplayName"); FAILED(hr)) {
        return hr;
    }
    // Checked after logging, so a request for an empty display name still appears in the log.
    if (field_.displayName.empty()) {
        return E_INVALIDARG;
    }
    *name = NewBstr(field_.displayName);
    return S_OK;
}

// Neither logged nor able to fail on request: FieldOp has no entry for it.
HRESULT TestFieldInfo::raw_get_InternalName(BSTR* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = NewBstr(field_.name);
    return S_OK;
}

HRESULT TestFieldInfo::raw_get_isPercentage(VARIANT_BOOL* value) {
    return Answer(FieldOp::IsPercentage, "raw_get_isPercentage", Flag(field_.isPercentage), value);
}

HRESULT TestFieldInfo::raw_get_isCurrencyField(VARIANT_BOOL* value) {
    return Answer(FieldOp::IsCurrencyField, "raw_get_isCurrencyField", Flag(field_.isCurrency),
                  value);
}

HRESULT TestFieldInfo::raw_get_CurrencyLocaleId(LONG* value) {
    return Answer(FieldOp::CurrencyLocaleId, "raw_get_CurrencyLocaleId", field_.currencyLocaleId,
                  value);
}

HRESULT TestFieldInfo::raw_get_FieldType(LONG* type) {
    return Answer(FieldOp::FieldType, "raw_get_FieldType", field_.fieldType, type);
}

HRESULT TestFieldInfo::raw_get_DisplayFieldValue(BSTR raw, BSTR* display) {
    if (display == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT hr = Enter(FieldOp::DisplayFieldValue, "raw_get_DisplayFieldValue");
        FAILED(hr)) {
        return hr;
    }
    // A null BSTR counts as the empty string and is looked up like any other stored value.
    const std::u16string stored = raw == nullptr ? u"" : std::u16string(raw, SysStringLen(raw));
    const auto shown = field_.displayValues.find(stored);
    *display = NewBstr(shown == field_.displayValues.end() ? stored : shown->second);
    return S_OK;
}

HRESULT TestFieldInfo::raw_applyFieldChange(ILSPropertyMap* item, BSTR value, LONG flag) {
    if (const HRESULT hr = Enter(FieldOp::ApplyFieldChange, "raw_applyFieldChange"); FAILED(hr)) {
        return hr;
    }
    const std::u16string text = value == nullptr ? u"" : std::u16string(value, SysStringLen(value));
    // Records the item pointer without AddRef; tests compare it but must not call through it.
    log_->applied.push_back({field_.name, item, text, flag});
    return S_OK;
}

}  // namespace testsupport
