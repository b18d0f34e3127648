#pragma once
// One row of the test host's field table (TestFieldSet), and what its field-info objects
// record.

#include <map>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class ILSPropertyMap;

namespace testsupport {

// Field-info methods whose answer a test may replace by a failure.
enum class FieldOp {
    DisplayName,
    FieldType,
    IsPercentage,
    IsCurrencyField,
    CurrencyLocaleId,
    DisplayFieldValue,
    ApplyFieldChange,
};

struct TestField {
    std::u16string name{};         // the name raw_getFieldInfo looks up, exactly ("HPRM-Title")
    std::u16string displayName{};  // raw_get_DisplayName; empty answers E_INVALIDARG
    LONG fieldType = 2;            // 6 date, 5 number, 1 to 4 text, 0 nothing
    bool isPercentage = false;
    bool isCurrency = false;
    LONG currencyLocaleId = 2057;
    // raw_get_DisplayFieldValue: stored value to shown text; other values shown unchanged.
    std::map<std::u16string, std::u16string> displayValues{};
    std::map<FieldOp, HRESULT> failures{};
};

// A raw_applyFieldChange call. The item is kept for comparison only, without a reference.
struct AppliedFieldChange {
    std::u16string field;
    const ILSPropertyMap* item;
    std::u16string value;
    LONG flag;
};

// Shared by a field set and the field-info objects it hands out.
struct FieldLog {
    // "raw_getFieldInfo <name>", "raw_get_FieldType <name>", ...
    std::vector<std::string> calls;
    std::vector<AppliedFieldChange> applied;
};

}  // namespace testsupport
