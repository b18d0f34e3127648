/*
 * Builds the type library the test COM class reports: one class whose default interface is
 * ITestDual, and two dual interfaces with one dispatch member each.
 */
#include "tests/support/TestComClass.h"

namespace testsupport {

platform::TypeLibrary TestTypeLibrary() {
    return {LIBID_TestLib,
            u"TestLib",
            1,
            0,
            0,
            {{CLSID_TestObject, u"TestObject", uuidof<ITestDual>()}},
            {{uuidof<ITestDual>(), u"ITestDual", {{u"Dual", 7}}},
             {uuidof<ITestOther>(), u"ITestOther", {{u"Other", 8}}}}};
}

}  // namespace testsupport
