/*
 * Declares the field-info fake, which is created only through Create and destroyed by its last
 * Release through RefCounted. Each object copies its TestField row, so later edits to the table do
 * not reach objects already handed out, while the FieldLog is shared by pointer with the set that
 * made it, so all calls land in one ordered list. Tests read the outcome from that log rather than
 * from the object.
 */
#pragma once
// The test host's field-info object: answers the field-info methods that the framework asks
// from one row of a field table (TestField) and logs them; every other method answers
// E_NOTIMPL.

#include <memory>
#include <string>

#include "hostapi/ILSKIVOFieldInfo.h"
#include "tests/support/TestComObject.h"
#include "tests/support/TestField.h"

namespace testsupport {

// Being final and RefCounted of itself lets ReleaseCount delete it through its exact type, and
// makes it count toward HostObjects and so toward LeakCheck.
class TestFieldInfo final : public ILSKIVOFieldInfo, public RefCounted<TestFieldInfo> {
public:
    // A new object for `field`, holding one reference for the caller, logging into `log`.
    static TestFieldInfo* Create(TestField field, std::shared_ptr<FieldLog> log) {
        // The new object's count is 1; returning the pointer without AddRef passes that reference
        // to the caller.
        return new TestFieldInfo(std::move(field), std::move(log));
    }

    // Answers IUnknown and ILSKIVOFieldInfo with this same pointer, and E_NOINTERFACE for anything
    // else.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT raw_get_DisplayName(BSTR* name) override;
    HRESULT raw_get_InternalName(BSTR* name) override;
    // Unsupported methods return E_NOTIMPL without logging and leave their out arguments
    // untouched.
    HRESULT raw_get_isReadOnly(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isDisplayedReadOnly(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isUnchecked(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isRequired(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isRequiredOnAddition(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isFlagA(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isPercentage(VARIANT_BOOL* value) override;
    HRESULT raw_get_isCurrencyField(VARIANT_BOOL* value) override;
    HRESULT raw_get_isFlagB(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isTimeDisplayed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_NumberA(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_get_TextMaxLength(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_get_CurrencyLocaleId(LONG* value) override;
    HRESULT raw_get_NumberB(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_get_isFlagC(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isFlagD(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_unsupportedA(BSTR) override { return E_NOTIMPL; }
    HRESULT raw_unsupportedB(BSTR) override { return E_NOTIMPL; }
    HRESULT raw_get_isFlagE(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_Default(BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_get_ChoiceCount(LONG*) override { return E_NOTIMPL; }
    HRESULT raw_get_ChoiceAt(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_unsupportedC(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_get_FieldType(LONG* type) override;
    HRESULT raw_get_FieldAttribute(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_get_FieldControlProgId(BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_get_RawFieldValue(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_get_DisplayFieldValue(BSTR raw, BSTR* display) override;
    HRESULT raw_get_canBePartOfMultiItemEdit(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_isContentTypeSelectionField(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT raw_get_RawContentTypeValue(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT raw_applyFieldChange(ILSPropertyMap* item, BSTR value, LONG flag) override;
    HRESULT raw_get_FieldValueFromMap(ILSPropertyMap*, VARIANT_BOOL, BSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT raw_get_isFlagF(VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    // Lets RefCounted run the private destructor at the last Release.
    friend class RefCounted<TestFieldInfo>;
    TestFieldInfo(TestField field, std::shared_ptr<FieldLog> log)
        : field_(std::move(field)), log_(std::move(log)) {}
    // A private destructor rules out stack instances and direct delete, so outside code can end an
    // object only through Release.
    ~TestFieldInfo() = default;

    // Logs `method` and answers the failure ordered for `op`, or S_OK.
    HRESULT Enter(FieldOp op, const char* method);
    // Logs `method`, then `value` into *out unless `op` is to fail.
    template <class T>
    HRESULT Answer(FieldOp op, const char* method, T value, T* out);

    // Held by value: a copy of the row taken at creation.
    TestField field_;
    // Shared with the creating TestFieldSet, so the log stays valid whichever of the two is
    // released first.
    std::shared_ptr<FieldLog> log_;
};

}  // namespace testsupport
