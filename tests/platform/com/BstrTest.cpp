/*
 * Tests BSTR allocation and the _bstr_t wrapper. It covers lengths that include embedded NULs,
 * treatment of null, copies that share one string, Detach, concatenation, narrow conversion to
 * UTF-8, and GetAddress.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/com/Bstr.h"
#include "platform/com/BstrT.h"

namespace {

TEST(Bstr, KeepsEmbeddedNulsAndLength) {
    const char16_t text[] = {u'a', u'b', 0, u'c', u'd'};
    BSTR b = SysAllocStringLen(text, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    // The byte length is twice the character count: 5 characters give 10 bytes.
    EXPECT_EQ(SysStringByteLen(b), 10u);
    EXPECT_EQ(std::u16string_view(b, 5), std::u16string_view(text, 5));
    // A terminator follows the counted characters even though the text holds its own NUL.
    EXPECT_EQ(b[5], 0);
    SysFreeString(b);
}

TEST(Bstr, NullReadsAsEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(BstrT, NullIsDistinctFromEmpty) {
    _bstr_t null;
    _bstr_t empty(u"");
    EXPECT_TRUE(!null);
    EXPECT_FALSE(!empty);
    EXPECT_EQ(null.length(), 0u);
    EXPECT_EQ(empty.length(), 0u);
    // Null and empty compare unequal although both report length 0.
    EXPECT_NE(null, empty);
}

TEST(BstrT, CopiesShareAndDetachLeavesTheOtherIntact) {
    _bstr_t a(u"text");
    _bstr_t b = a;
    EXPECT_EQ(a.GetBSTR(), b.GetBSTR());
    // Detaching from a shared copy gives b a string of its own, so a keeps the original and the
    // two pointers differ.
    BSTR taken = b.Detach();
    EXPECT_EQ(std::u16string_view(taken), u"text");
    EXPECT_EQ(std::u16string_view(a.GetBSTR()), u"text");
    EXPECT_NE(taken, a.GetBSTR());
    SysFreeString(taken);
}

TEST(BstrT, RoundTripsEmbeddedNulsAndNarrowText) {
    const char16_t text[] = {u'a', 0, u'\u00e9'};
    _bstr_t b(SysAllocStringLen(text, 3), false);
    EXPECT_EQ(b.length(), 3u);
    _bstr_t joined = b + _bstr_t(u"!");
    EXPECT_EQ(joined.length(), 4u);
    // Narrow conversion gives UTF-8: é becomes the two bytes C3 A9.
    EXPECT_STREQ(static_cast<const char*>(_bstr_t(u"caf\u00e9")), "caf\xc3\xa9");
    EXPECT_EQ(static_cast<const char*>(_bstr_t()), nullptr);
}

TEST(BstrT, GetAddressReleasesAndTakesTheCalleesString) {
    _bstr_t b(u"old");
    *b.GetAddress() = SysAllocString(u"new");
    EXPECT_EQ(std::u16string_view(b), u"new");
}

}  // namespace
