#pragma once
// A test fixture of the framework: a scripted filter in its COM object, held through its
// primary interface, with the error and diagnostic logs switched on. The leak check runs
// after the filter is released, so a test must release every host object it made.

#include <glog/logging.h>
#include <gtest/gtest.h>

#include "CorvaneCommon/LSDiag.h"
#include "tests/support/ScriptedSyncFilter.h"
#include "tests/support/TestComObject.h"
#include "tests/support/TestFilterObject.h"
#include "tests/support/TestPropertyMap.h"

namespace testsupport {

using ScriptedFilterObject = FilterObject<ScriptedSyncFilter>;

// A new property map of the test host: the counted pointer holds the only reference.
struct HostMap {
    HostMap() : ptr(TestPropertyMap::Create(), false) {}
    TestPropertyMap* operator->() const {
        return static_cast<TestPropertyMap*>(ptr.GetInterfacePtr());
    }
    operator ILSPropertyMap*() const { return ptr; }

    ILSPropertyMapPtr ptr;
};

class ScriptedFilterTest : public testing::Test {
protected:
    ScriptedFilterTest() {
        LSDiag::ErrorLoggingEnabled = true;
        LSDiag::DiagLoggingEnabled = true;
        FLAGS_v = 1;
    }

    ScriptedSyncFilter& Filter() { return *object_; }
    // Opens a pass on `folder` that lists sub-folders and items, then clears the filter's log.
    HRESULT ListFolder(ILSPropertyMap* folder) {
        const HRESULT hr =
            filter_->raw_SetSyncStartPoint(folder, 0, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
        object_->ClearCalls();
        return hr;
    }
    SyncFilterScript& Script() { return object_->Script(); }

    LeakCheck leakCheck_;
    ScriptedFilterObject* object_ = ScriptedFilterObject::Create();
    // Holds the creator's reference.
    ILSSyncFilter2Ptr filter_{object_, false};
};

}  // namespace testsupport
