#pragma once
// An item's edited fields as the field-info objects record them: each field's property gets
// its value, and "Quellix.ChangedFields" lists property, field name and type.

#include <string>
#include <vector>

#include "tests/support/TestPropertyMap.h"

namespace testsupport {

// One entry of an item's changed-field list: the property holding it, its field name, value.
struct Edit {
    std::u16string property;
    std::u16string field;
    std::u16string value;
};

// Writes `edits` to `item`; "Quellix.ChangedFields" only when there are any.
inline void SetEdits(TestPropertyMap* item, const std::vector<Edit>& edits) {
    std::u16string list;
    for (const Edit& edit : edits) {
        list += edit.property + u"\t" + edit.field + u"\t1\n";
        item->SetStr(edit.property.c_str(), edit.value);
    }
    if (!edits.empty()) {
        item->SetStr(u"Quellix.ChangedFields", list);
    }
}

}  // namespace testsupport
