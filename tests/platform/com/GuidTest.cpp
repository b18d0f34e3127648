/*
 * Checks GUID parsing at compile time through platform::GuidOf and at run time through
 * CLSIDFromString and IIDFromString. It also checks the braced upper-case text that
 * StringFromGUID2 prints, random creation by CoCreateGuid, and the ordering that lets GUID key a
 * std::map. Text is the printing helper: it fills a 39-unit buffer and returns it as a u16string,
 * so round trips can compare text both ways.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/com/Guid.h"

namespace {

constexpr GUID fieldInfoClass = {
    0x8582AD21, 0x93EB, 0x4F56, {0xAB, 0xE6, 0x89, 0xBC, 0x05, 0x65, 0xFC, 0xC4}};

// GuidOf parses at compile time and accepts either letter case for the hex digits.
static_assert(platform::GuidOf("{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}") == fieldInfoClass);
static_assert(platform::GuidOf("{8582ad21-93eb-4f56-abe6-89bc0565fcc4}") == fieldInfoClass);

std::u16string Text(const GUID& guid) {
    char16_t buffer[39];
    // 38 characters of braced text plus the terminating NUL fill the 39 units, and the return
    // value counts the NUL.
    EXPECT_EQ(StringFromGUID2(guid, buffer, 39), 39);
    return buffer;
}

TEST(Guid, PrintsBracedUpperCaseAndReadsItBack) {
    EXPECT_EQ(Text(fieldInfoClass), u"{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}");
    EXPECT_EQ(Text(GUID_NULL), u"{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(Text(IID_IDispatch), u"{00020400-0000-0000-C000-000000000046}");

    CLSID read{};
    EXPECT_EQ(CLSIDFromString(u"{8582ad21-93eb-4f56-ABE6-89bc0565fcc4}", &read), S_OK);
    EXPECT_EQ(read, fieldInfoClass);
    IID iid{};
    EXPECT_EQ(IIDFromString(Text(fieldInfoClass).c_str(), &iid), S_OK);
    EXPECT_EQ(iid, fieldInfoClass);
}

TEST(Guid, PrintNeedsRoomForTextAndNul) {
    char16_t buffer[39] = {};
    // A buffer one unit short prints nothing and returns 0. A null buffer fails the same way.
    EXPECT_EQ(StringFromGUID2(fieldInfoClass, buffer, 38), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(StringFromGUID2(fieldInfoClass, nullptr, 39), 0);
}

TEST(Guid, RejectsMalformedText) {
    const char16_t* const cases[] = {
        u"",
        u"8582AD21-93EB-4F56-ABE6-89BC0565FCC4",     // no braces
        u"{8582AD21-93EB-4F56-ABE6-89BC0565FCC4",    // no closing brace
        u"{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}x",  // trailing text
        u"{8582AD21-93EB-4F56-ABE6-89BC0565FCCG}",   // not a digit
        u"{8582AD21-93EB-4F56-ABE689-BC0565FCC4}",   // dash misplaced
        u"{8582AD21 93EB-4F56-ABE6-89BC0565FCC4}",   // blank for dash
        u"{+582AD21-93EB-4F56-ABE6-89BC0565FCC4}",   // sign
    };
    for (const char16_t* text : cases) {
        SCOPED_TRACE(std::u16string_view(text).size());
        GUID guid{};
        // The same malformed text gives CO_E_CLASSSTRING from the class parser but E_INVALIDARG
        // from the interface parser. A null text or output also gives E_INVALIDARG.
        EXPECT_EQ(CLSIDFromString(text, &guid), CO_E_CLASSSTRING);
        EXPECT_EQ(IIDFromString(text, &guid), E_INVALIDARG);
    }
    GUID guid{};
    EXPECT_EQ(CLSIDFromString(nullptr, &guid), E_INVALIDARG);
    EXPECT_EQ(IIDFromString(u"{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}", nullptr), E_INVALIDARG);
}

TEST(Guid, CreatesDistinctVersionFourGuids) {
    GUID a{};
    GUID b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    // A version 4 GUID carries 4 in the top nibble of Data3 and the bits 10 in the top two bits of
    // Data4[0].
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(Guid, OrdersForMaps) {
    constexpr GUID low = platform::GuidOf("{00000001-0000-0000-0000-000000000000}");
    constexpr GUID high = platform::GuidOf("{00000000-0000-0000-0000-000000000001}");
    // Data1 is compared before Data4. So high, whose Data1 is 0, sorts below low despite its
    // larger last byte.
    EXPECT_TRUE(high < low);
    EXPECT_FALSE(low < high);
    EXPECT_FALSE(low < low);
    std::map<GUID, int> byId{{low, 1}, {high, 2}, {GUID_NULL, 3}};
    EXPECT_EQ(byId.size(), 3u);
    // GUID_NULL is the smallest key, so it is the map's first entry.
    EXPECT_EQ(byId.begin()->second, 3);
    EXPECT_EQ(byId.at(low), 1);
}

}  // namespace
