#pragma once
// One entry of an item's changed-field list ("Quellix.ChangedFields"): a field the user edited
// in Outlook, with the item's present value of the property that holds it.

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

struct ChangedFieldRecord {
    CStdStr propertyName;  // the item property that holds the field
    CStdStr fieldName;     // the field's name in the repository
    LONG fieldType = 0;    // the field's type index as stored
    CStdStr value;         // the property's value when the list was read; empty when absent

    bool operator==(const ChangedFieldRecord&) const = default;
};
