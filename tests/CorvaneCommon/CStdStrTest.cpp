#include "CorvaneCommon/CStdStr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneCommon/ModuleInstance.h"
#include "CorvaneCommon/ResourceModules.h"

namespace {

// "ab", NUL, "cd" held by a _bstr_t.
_bstr_t EmbeddedNul() {
    return _bstr_t(SysAllocStringLen(u"ab\0cd", 5), false);
}

TEST(CStdStr, AssigningAPointerIntoItsOwnTextKeepsThatTail) {
    CStdStr s(u"abcdef");
    s = s.c_str() + 2;
    EXPECT_EQ(s, u"cdef");
    s = s.c_str() + s.size();
    EXPECT_EQ(s, u"");
    s = u"abc";
    s = static_cast<PCWSTR>(nullptr);
    EXPECT_EQ(s, u"");
}

// "ab", NUL, "cd" as a CStdStr and as a standard string.
CStdStr EmbeddedNulStdStr() {
    return CStdStr(EmbeddedNul());
}
std::u16string EmbeddedNulText() {
    return std::u16string(u"ab\0cd", 5);
}

// Every way of making one string from another CStdStr or standard string, copying or moving,
// ends at the first NUL; the conversions from BSTR and _bstr_t and the standard string
// operations keep every character.
TEST(CStdStr, CopiesAndMovesEndAtTheFirstNulWhileBstrConversionsKeepAll) {
    ASSERT_EQ(EmbeddedNulStdStr().size(), 5u);
    const struct {
        const char* way;
        std::function<std::u16string()> make;
        std::size_t length;
    } cases[] = {
        {"copy construction",
         [] {
             const CStdStr s = EmbeddedNulStdStr();
             return CStdStr(s);
         },
         2},
        {"move construction",
         [] {
             CStdStr s = EmbeddedNulStdStr();
             return CStdStr(std::move(s));
         },
         2},
        {"copy assignment",
         [] {
             const CStdStr s = EmbeddedNulStdStr();
             CStdStr t(u"old text");
             t = s;
             return t;
         },
         2},
        {"move assignment",
         [] {
             CStdStr s = EmbeddedNulStdStr();
             CStdStr t(u"old text");
             t = std::move(s);
             return t;
         },
         2},
        {"construction from a standard string",
         [] {
             const std::u16string s = EmbeddedNulText();
             return CStdStr(s);
         },
         2},
        {"construction moving a standard string", [] { return CStdStr(EmbeddedNulText()); }, 2},
        {"assignment of a standard string",
         [] {
             const std::u16string s = EmbeddedNulText();
             CStdStr t(u"old text");
             t = s;
             return t;
         },
         2},
        {"assignment moving a standard string",
         [] {
             CStdStr t(u"old text");
             t = EmbeddedNulText();
             return t;
         },
         2},
        {"push_back of a copy",
         [] {
             const CStdStr s = EmbeddedNulStdStr();
             std::vector<CStdStr> v;
             v.push_back(s);
             return v.front();
         },
         2},
        {"push_back of a moved string",
         [] {
             std::vector<CStdStr> v;
             v.push_back(EmbeddedNulStdStr());
             return v.front();
         },
         2},
        {"emplace_back of a standard string",
         [] {
             std::vector<CStdStr> v;
             v.emplace_back(EmbeddedNulText());
             return v.front();
         },
         2},
        {"std::swap",
         [] {
             CStdStr s = EmbeddedNulStdStr();
             CStdStr t(u"x");
             std::swap(s, t);
             return t;
         },
         2},
        {"Left", [] { return EmbeddedNulStdStr().Left(5); }, 2},
        {"Split", [] { return EmbeddedNulStdStr().Split(u",").front(); }, 2},
        {"_bstr_t construction", [] { return CStdStr(EmbeddedNul()); }, 5},
        {"_bstr_t assignment",
         [] {
             CStdStr t(u"x");
             t = EmbeddedNul();
             return t;
         },
         5},
        {"BstrToStdStr", [] { return BstrToStdStr(EmbeddedNul().GetBSTR()); }, 5},
        {"assign",
         [] {
             CStdStr t(u"x");
             t.assign(EmbeddedNulStdStr());
             return t;
         },
         5},
        {"append",
         [] {
             CStdStr t;
             t.append(EmbeddedNulText());
             return t;
         },
         5},
        {"member swap",
         [] {
             CStdStr s = EmbeddedNulStdStr();
             CStdStr t(u"x");
             t.swap(s);
             return t;
         },
         5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.make(), EmbeddedNulText().substr(0, c.length)) << c.way;
    }
    BSTR copy = EmbeddedNulStdStr().AllocSysString();
    EXPECT_EQ(SysStringLen(copy), 2u);
    SysFreeString(copy);
}

TEST(CStdStr, AssigningItsOwnBufferOrItselfChangesNothing) {
    CStdStr self = EmbeddedNulStdStr();
    const CStdStr& alias = self;
    self = alias;
    EXPECT_EQ(self.size(), 5u);
    CStdStr& moved = self;
    self = std::move(moved);
    EXPECT_EQ(self.size(), 5u);
}

TEST(CStdStr, CopiesFindTheFirstNulAnywhereInLongText) {
    // Positions in and across the blocks that the search skips at a time.
    for (const std::size_t nul :
         {0u, 7u, 15u, 16u, 17u, 31u, 32u, 40u, 63u, 64u, 65u, 127u, 128u, 150u, 191u, 199u}) {
        std::u16string text(200, u'a');
        text[nul] = 0;
        text[199] = 0;  // a later NUL too
        EXPECT_EQ(CStdStr(text).size(), nul);
        EXPECT_EQ(FormatString(u"%s", text).size(), nul);
    }
    for (const std::size_t length : {63u, 64u, 65u, 200u}) {
        EXPECT_EQ(CStdStr(std::u16string(length, u'a')).size(), length);
    }
}

TEST(CStdStr, NullAndEmptySourcesGiveEmptyStrings) {
    const _bstr_t nullBstr;
    CStdStr s(u"old");
    s = nullBstr;
    EXPECT_EQ(s, u"");
    EXPECT_EQ(CStdStr(nullBstr), u"");
    EXPECT_EQ(BstrToStdStr(nullptr), u"");
    EXPECT_EQ(CStdStr(static_cast<PCWSTR>(nullptr)), u"");
    EXPECT_EQ(CStdStr(static_cast<const char*>(nullptr)), u"");
}

TEST(CStdStr, ConvertsAnsiTextUpToItsFirstNul) {
    EXPECT_EQ(CStdStr("h\xc3\xa9"), u"h\u00e9");
    EXPECT_EQ(CStdStr(std::string("ab\0cd", 5)), u"ab");
    CStdStr s;
    s = std::string("x\xc3\xa9\0y", 5);
    EXPECT_EQ(s, u"x\u00e9");
}

TEST(CStdStr, AppendsWithNullAppendingNothing) {
    CStdStr s(u"a");
    s += static_cast<PCWSTR>(nullptr);
    s += u"b";
    s += u'c';
    s += std::u16string(u"d");
    s.Append(u"e");
    EXPECT_EQ(s, u"abcde");
}

TEST(CStdStr, Equals) {
    struct Case {
        CStdStr text;
        PCWSTR other;
        bool caseSensitive;
        bool expected;
    };
    const Case cases[] = {
        {u"", nullptr, false, true},     {u"abc", nullptr, false, false},
        {u"ABC", u"abc", false, true},   {u"ABC", u"abc", true, false},
        {u"abc", u"abc", true, true},    {u"\u00c4", u"\u00e4", false, false},
        {u"abc", u"abcd", false, false}, {u"a[c", u"A{C", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.Equals(c.other, c.caseSensitive), c.expected)
            << std::string(c.text.begin(), c.text.end()) << " flag " << c.caseSensitive;
    }
    const CStdStr embedded(EmbeddedNul());
    EXPECT_TRUE(embedded.Equals(u"AB")) << "ignoring case, up to the first NUL";
    EXPECT_FALSE(embedded.Equals(u"ab", true)) << "with case, the whole string";
}

TEST(CStdStr, SplitKeepsEmptyPieces) {
    struct Case {
        CStdStr text;
        CStdStr separators;
        std::vector<CStdStr> expected;
    };
    const Case cases[] = {
        {u"", u",", {u""}},
        {u",,", u",", {u"", u"", u""}},
        {u"a,,b", u",", {u"a", u"", u"b"}},
        {u"a,", u",", {u"a", u""}},
        {u"a;b,c", u",;", {u"a", u"b", u"c"}},
        {u"a,b", u"", {u"a,b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.Split(c.separators), c.expected);
    }
}

TEST(CStdStr, Trimming) {
    struct Case {
        CStdStr (*trim)(CStdStr);
        CStdStr text;
        CStdStr expected;
    };
    const Case cases[] = {
        {[](CStdStr s) { return s.TrimLeft(u" \t"); }, u" \tx ", u"x "},
        {[](CStdStr s) { return s.TrimRight(u"xy"); }, u"xyyx", u""},
        {[](CStdStr s) { return s.TrimRight(u"/"); }, u"a/b//", u"a/b"},
        {[](CStdStr s) { return s.TrimLeft(u' '); }, u"  a ", u"a "},
        {[](CStdStr s) { return s.TrimRight(u'\\'); }, u"\\a\\\\", u"\\a"},
        {[](CStdStr s) { return s.TrimRight(u' '); }, u"   ", u""},
        {[](CStdStr s) { return s.TrimRight(); }, u" a\t\r\n\v\f", u" a"},
        {[](CStdStr s) { return s.Trim(); }, u"\u3000\u00a0 a b\u2003\u2029", u"a b"},
        {[](CStdStr s) { return s.Trim(); }, u"\t \n", u""},
        {[](CStdStr s) { return s.Trim(); }, u"\u200ba\u200b", u"\u200ba\u200b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.trim(c.text), c.expected);
    }
}

TEST(CStdStr, LeftReverseFindAndMakeLower) {
    const CStdStr abc(u"abc");
    EXPECT_EQ(abc.Left(2), u"ab");
    EXPECT_EQ(abc.Left(10), u"abc");
    EXPECT_EQ(abc.Left(-1), u"");

    const CStdStr abcb(u"abcb");
    EXPECT_EQ(abcb.ReverseFind(u"b"), 3);
    EXPECT_EQ(abcb.ReverseFind(u"cb"), 2);
    EXPECT_EQ(abcb.ReverseFind(u""), 4);
    EXPECT_EQ(abcb.ReverseFind(nullptr), 4);
    EXPECT_EQ(abcb.ReverseFind(u"z"), -1);

    CStdStr mixed(u"\u00c4BC-xyZ");
    EXPECT_EQ(mixed.MakeLower(), u"\u00c4bc-xyz");
}

TEST(CStdStr, GetBufferLengthensAndReleaseBufferCutsAtTheFirstNul) {
    CStdStr s(u"abc");
    char16_t* buffer = s.GetBuffer(10);
    ASSERT_GE(s.size(), 10u);
    EXPECT_EQ(std::u16string_view(buffer, 3), u"abc");
    buffer[0] = u'x';
    buffer[1] = u'y';
    buffer[2] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"xy");
    s.GetBuffer(1);
    EXPECT_EQ(s, u"xy");
}

// The four places Load searches, each with its own table.
class CStdStrLoad : public ::testing::Test {
protected:
    static constexpr UINT Id = 1234;

    void SetUp() override {
        LanguageResourceModule() = &language;
        CommonResourceModule() = &common;
        BrandResourceModule() = &brand;
    }
    void TearDown() override {
        LanguageResourceModule() = nullptr;
        CommonResourceModule() = nullptr;
        BrandResourceModule() = nullptr;
        GetStringTranslationHook() = nullptr;
    }
    static platform::ResourceModule& Module() { return *GetModuleInstanceHandle(); }

    platform::ResourceModule language;
    platform::ResourceModule common;
    platform::ResourceModule brand;
};

TEST_F(CStdStrLoad, SearchesLanguageModuleCommonBrandInThatOrder) {
    brand.SetString(Id, u"brand");
    CStdStr s;
    EXPECT_TRUE(s.Load(Id));
    EXPECT_EQ(s, u"brand");
    common.SetString(Id, u"common");
    EXPECT_EQ(CStdStr(Id), u"common");
    Module().SetString(Id, u"module");
    EXPECT_EQ(CStdStr(Id), u"module");
    language.SetString(Id, u"language");
    EXPECT_EQ(CStdStr(Id), u"language");
}

TEST_F(CStdStrLoad, EmptyTextCountsAsMissing) {
    language.SetString(Id, u"");
    language.SetString(Id + 1, u"neighbour");
    Module().SetString(Id, u"module text");
    CStdStr s;
    EXPECT_TRUE(s.Load(Id));
    EXPECT_EQ(s, u"module text");
}

TEST_F(CStdStrLoad, AnIdHeldNowhereGivesFalseAndAnEmptyString) {
    language.SetString(Id + 1, u"neighbour");
    CStdStr s;
    EXPECT_FALSE(s.Load(Id));
    EXPECT_EQ(s, u"");
    EXPECT_EQ(CStdStr(Id), u"");
}

TEST_F(CStdStrLoad, TheHookSeesThePaddedTextAndMayRewriteIt) {
    common.SetString(Id, u"Hello %BRAND%");
    std::vector<std::u16string> seen;
    GetStringTranslationHook() = [&seen](CStdStr& text) -> CStdStr& {
        seen.push_back(text);
        const auto token = text.find(u"%BRAND%");
        if (token != CStdStr::npos) {
            text.replace(token, 7, u"Corvane");
        }
        return text;
    };
    CStdStr s;
    EXPECT_TRUE(s.Load(Id));
    EXPECT_EQ(s, u"Hello Corvane");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0].size(), 13u);
    EXPECT_EQ(seen[0].substr(0, 14), std::u16string(u"Hello %BRAND%\0", 14));
}

}  // namespace
