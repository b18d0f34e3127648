/*
 * Checks LSSafeArrayVector, which turns a list of CStdStr items into a one-dimensional VT_BSTR
 * SAFEARRAY that it owns until Detach hands the array to the caller. The tests read elements back
 * through the SAFEARRAY API and pair Access with Unaccess to lock and unlock the data. Failing
 * calls are expected to be logged and thrown as bare HRESULTs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSSafeArrayVector.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

// Copies every element out as UTF-16 text and checks that the array starts at index zero.
// SafeArrayGetElement hands back a new BSTR, so each one is freed after its length-aware copy is
// taken. The starting bounds of 1 and 0 make the loop run zero times if the bound calls fail.
std::vector<std::u16string> Elements(SAFEARRAY* array) {
    LONG lower = 1;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    std::vector<std::u16string> texts;
    for (LONG i = lower; i <= upper; ++i) {
        BSTR text = nullptr;
        EXPECT_EQ(SafeArrayGetElement(array, &i, &text), S_OK);
        texts.emplace_back(text, SysStringLen(text));
        SysFreeString(text);
    }
    return texts;
}

TEST(LSSafeArrayVector, ItemsBecomeBstrsUpToTheirFirstNul) {
    const struct {
        std::vector<CStdStr> items;
        std::vector<std::u16string> elements;
    } cases[] = {
        {{}, {}},
        {{u"one"}, {u"one"}},
        {{u"a", CStdStr(std::u16string(u"b\0c", 3)), u""}, {u"a", u"b", u""}},
    };
    // The third case holds "b\0c": a BSTR ends at its first NUL, so it reads back as "b". An empty
    // item list still gives an empty VT_BSTR array.
    for (const auto& c : cases) {
        LSSafeArrayVector vector(c.items);
        VARTYPE type = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(vector.Array(), &type), S_OK);
        EXPECT_EQ(type, VT_BSTR);
        EXPECT_EQ(Elements(vector.Array()), c.elements);
    }
}

TEST(LSSafeArrayVector, AccessSpansTheElements) {
    LSSafeArrayVector vector({u"x", u"y"});
    LSSafeArrayVector::DataAccess access = vector.Access();
    EXPECT_EQ(access.array, vector.Array());
    // end minus begin counts BSTR pointers, two here.
    ASSERT_EQ(access.end - access.begin, 2);
    EXPECT_EQ(std::u16string(access.begin[1]), u"y");
    vector.Unaccess(access);
    EXPECT_FALSE(access.accessed);
    // access.accessed is already false, so this second release must not throw out of the test.
    vector.Unaccess(access);  // once only
    // Detaching first leaves the vector nothing to destroy when it leaves scope.
    EXPECT_EQ(SafeArrayDestroy(vector.Detach()), S_OK);
}

TEST(LSSafeArrayVector, DetachedArrayBelongsToTheCaller) {
    SAFEARRAY* array = nullptr;
    {
        LSSafeArrayVector vector({u"kept"});
        array = vector.Detach();
        EXPECT_EQ(vector.Array(), nullptr);
    }
    EXPECT_EQ(Elements(array), std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(LSSafeArrayVector, FailuresAreLoggedAndThrown) {
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    SAFEARRAY* array = nullptr;
    {
        LSSafeArrayVector vector({u"a"});
        LSSafeArrayVector::DataAccess access = vector.Access();
        array = vector.Array();
        // The copy keeps accessed set, so releasing it after the real access is released unlocks
        // an array whose lock count is already zero, which gives E_UNEXPECTED.
        LSSafeArrayVector::DataAccess stale = access;
        vector.Unaccess(access);
        EXPECT_EQ(ThrownBareHResult([&] { vector.Unaccess(stale); }), E_UNEXPECTED);
        EXPECT_TRUE(stale.accessed);
        // The vector is destroyed at scope end while still locked; that failure is only logged,
        // and the block ends normally.
        vector.Access();  // left locked: destruction fails
    }
    EXPECT_TRUE(capture.Contains("Failed calling SafeArrayUnaccessData() 8000ffff"));
    EXPECT_TRUE(capture.Contains("Failed destroying SA 8002000d"));
    // The array was left locked and not destroyed, so the test unlocks and destroys it itself.
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    LSSafeArrayVector vector({});
    // The vector's array was detached and destroyed, so Access works on a null array and fails
    // with E_INVALIDARG.
    SafeArrayDestroy(vector.Detach());
    EXPECT_EQ(ThrownBareHResult([&] { vector.Access(); }), E_INVALIDARG);
    EXPECT_TRUE(capture.Contains("Failed accessing safearray data 80070057"));
}

}  // namespace
