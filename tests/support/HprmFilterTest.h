#pragma once
// The test fixture of the HPRM filter: a registry of the test's own, the fake ServiceAPI, a
// shutdown informer, the filter in its COM object (held through its primary interface, the
// informer handed to it and its service URL set to the fake's), logs captured with the error
// and diagnostic switches on, and local time in a zone with daylight saving (Europe/London).
//
// Settings are read once per process and every test runs in a process of its own: write them
// (WriteSettings) before the first call that reads them. The leak check runs after the filter
// is released, so a test must release every host object it made.

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "fakeservice/FakeServiceApi.h"
#include "tests/support/FileFixture.h"
#include "tests/support/HprmFilterObject.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestComObject.h"
#include "tests/support/TestShutdownInformer.h"

namespace testsupport {

// The zone of the tests' local time.
inline constexpr const char* kHprmTestZone = "Europe/London";

class HprmFilterTest : public testing::Test {
protected:
    HprmFilterTest() {
        setenv("TZ", kHprmTestZone, 1);
        tzset();
        AttachModule(OwnModuleInstance());
        LSDiag::ErrorLoggingEnabled = true;
        LSDiag::DiagLoggingEnabled = true;
        FLAGS_v = 1;
        object_->put_pShutdownInformer(informer_);
        object_->_serviceUrl = CStdStr(service_.BaseUrl());
    }

    // Replaces the user settings with `values`, lines such as
    // "\"HPRMSync.PageSize\"=dword:00000003".
    void WriteSettings(std::initializer_list<std::string_view> values) {
        TempRegistry::WriteFile(registry_.UserFile(), UserSettings(values));
    }

    TestHprmFilter& Filter() { return *object_; }

    // The requests that the route `endpoint` took, in order.
    std::vector<fakeservice::FakeServiceRequest> RequestsTo(const std::string& endpoint) const {
        std::vector<fakeservice::FakeServiceRequest> found;
        for (fakeservice::FakeServiceRequest& request : service_.Requests()) {
            if (request.endpoint == endpoint) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }

    TempRegistry registry_;  // first: before any use of the registry
    LogCapture log_;
    fakeservice::FakeServiceApi service_;
    LeakCheck leakCheck_;
    TestShutdownInformer* informer_ = TestShutdownInformer::Create();
    ILSShutdownInformerPtr informerHolder_{informer_, false};  // holds the creator's reference
    HprmFilterObject* object_ = HprmFilterObject::Create();
    ILSSyncFilter2Ptr filter_{object_, false};  // holds the creator's reference
};

}  // namespace testsupport
