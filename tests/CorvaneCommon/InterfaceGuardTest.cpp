#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/hresult_exception.h"
#include "platform/com/ComError.h"
#include "tests/support/LogCapture.h"

namespace {

struct GuardCase {
    const char* name;
    std::function<void()> body;
    HRESULT expected;
    std::u16string text;
    std::string logTail;
};

HRESULT RunGuarded(const std::function<void()>& body, CStdStr* text) {
    try {
        body();
        return S_OK;
    } catch (...) {
        return HandleInterfaceException("Test::Method", "file.cpp", 42, text);
    }
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<GuardCase> Cases() {
    return {
        {"hresult_exception", [] { throw hresult_exception(E_INVALIDARG, "Invalid encoding"); },
         E_INVALIDARG, u"Invalid encoding",
         "Test::Method: Caught hresult_exception at interface - 80070057 - Invalid encoding"},
        {"std::exception", [] { throw std::out_of_range("index"); }, E_FAIL, u"index",
         "Test::Method: Caught std::exception at interface - index"},
        {"bare HRESULT", [] { throw E_ABORT; }, E_ABORT,
         CStdStr(_com_error(E_ABORT).ErrorMessage()),
         "Test::Method: Caught HRESULT at interface - 80004004"},
        {"_com_error", [] { throw _com_error(E_NOTIMPL); }, E_NOTIMPL,
         CStdStr(_com_error(E_NOTIMPL).ErrorMessage()),
         std::string("Test::Method: Caught _com_error at interface - 80004001, desc= msg=") +
             static_cast<const char*>(_bstr_t(_com_error(E_NOTIMPL).ErrorMessage()))},
        {"int", [] { throw 5; }, E_FAIL, u"Unknown error",
         "Test::Method: Caught unknown exception at interface - "},
        {"unsigned long", [] { throw 5ul; }, E_FAIL, u"Unknown error",
         "Test::Method: Caught unknown exception at interface - "},
    };
}

TEST(InterfaceGuard, MapsEachKindAndLogsUnderTheErrorSwitch) {
    LSDiag::ErrorLoggingEnabled = true;
    for (const auto& c : Cases()) {
        testsupport::LogCapture capture;
        CStdStr text(u"stale");
        EXPECT_EQ(RunGuarded(c.body, &text), c.expected) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].severity, google::GLOG_ERROR);
        EXPECT_EQ(lines[0].file, "file.cpp");
        EXPECT_EQ(lines[0].line, 42);
        EXPECT_TRUE(EndsWith(lines[0].text, c.logTail)) << c.name << ": " << lines[0].text;
    }
}

TEST(InterfaceGuard, WithErrorLoggingOffWritesNothingAndMapsTheSame) {
    LSDiag::ErrorLoggingEnabled = false;
    for (const auto& c : Cases()) {
        testsupport::LogCapture capture;
        EXPECT_EQ(RunGuarded(c.body, nullptr), c.expected) << c.name;
        EXPECT_TRUE(capture.Lines().empty()) << c.name;
    }
}

}  // namespace
