/*
 * Tests the test doubles that stand in for the host. For the property map they cover name
 * matching, string-array parsing, the call log, scripted failures and optional interfaces; they
 * also cover the shutdown informer's scripted answers and the field set's lookup by name. The
 * property map is reached through its interface pointer for the calls under test and through the
 * concrete class to script it and read back what it stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/com/SafeArray.h"
#include "tests/support/TestFieldSet.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using testing::ElementsAre;
using testing::Pair;
using testsupport::TestPropertyMap;

// A VT_ARRAY | VT_BSTR value of `lines`.
_variant_t Lines(std::initializer_list<const char16_t*> lines) {
    // One element per line, indexed from 0; the caller's _variant_t owns the array and frees it
    // with its elements.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lines.size()));
    LONG index = 0;
    for (const char16_t* line : lines) {
        const _bstr_t text(line);
        // SafeArrayPutElement copies a BSTR, so the array keeps its own string after `text` is
        // freed at the end of the loop step.
        SafeArrayPutElement(array, &index, text.GetBSTR());
        ++index;
    }
    _variant_t value;
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = array;
    return value;
}

class TestHost : public testing::Test {
protected:
    // Declared first, so it is destroyed last, after map_ has dropped its reference.
    testsupport::LeakCheck leakCheck_;
    // false takes over the reference that Create returns instead of adding one.
    ILSPropertyMapPtr map_{TestPropertyMap::Create(), false};
    // Must stay declared after map_, since it is bound through the pointer map_ already holds.
    TestPropertyMap& host_ = *static_cast<TestPropertyMap*>(map_.GetInterfacePtr());
};

TEST_F(TestHost, TagNamesIgnoreTheCaseOfTheirDigitsAndOtherNamesMatchExactly) {
    host_.SetStr(u"0x001A001F", u"IPM.Note");
    host_.SetStr(u"Quellix.FolderLocation", u"here");
    BSTR value = nullptr;
    EXPECT_EQ(map_->get_ItemStr(_bstr_t(u"0x001a001f"), &value), S_OK);
    EXPECT_EQ(std::u16string_view(_bstr_t(value, false)), u"IPM.Note");
    // Only hexadecimal tag names ignore case; a non-tag name differing in one letter's case is not
    // found.
    EXPECT_EQ(map_->get_ItemStr(_bstr_t(u"quellix.FolderLocation"), &value), MAPI_E_NOT_FOUND);
    EXPECT_EQ(value, nullptr);
    host_.SetAbsentResult(E_FAIL);
    // The trailing space makes the name miss, so the configured absent result comes back instead
    // of MAPI_E_NOT_FOUND.
    EXPECT_EQ(map_->get_ItemStr(_bstr_t(u"Quellix.FolderLocation "), &value), E_FAIL);
    LONG number = 5;
    EXPECT_EQ(map_->get_ItemNum(_bstr_t(u"0x001a001F"), &number), DISP_E_TYPEMISMATCH);
    // A failed numeric read still zeroes its out value, here overwriting 5.
    EXPECT_EQ(number, 0);
}

TEST_F(TestHost, StringArrayLinesAreCutAtTheirFirstTabAndKeptInOrder) {
    // Each line splits at its first tab only: "a\ttwo\tthree" gives key a and value "two\tthree",
    // and "c\t" gives an empty value.
    EXPECT_EQ(map_->put_ItemStrArray(Lines({u"b\tone", u"a\ttwo\tthree", u"c\t"})), S_OK);
    EXPECT_THAT(host_.StrArrayLines(),
                ElementsAre(Pair(u"b", u"one"), Pair(u"a", u"two\tthree"), Pair(u"c", u"")));
    EXPECT_EQ(host_.Str(u"a"), u"two\tthree");
    // One line without a tab rejects the whole array: "d" before it is not stored, and the
    // rejected call is not counted.
    EXPECT_EQ(map_->put_ItemStrArray(Lines({u"d\tfour", u"no tab"})), E_INVALIDARG);
    EXPECT_FALSE(host_.Has(u"d"));
    EXPECT_EQ(host_.StrArrayCalls(), 1);
}

TEST_F(TestHost, CallsAreLoggedInOrderAndFailuresHitTheirOperationAndName) {
    // A failure is keyed by operation and name; the failing call is still logged but stores
    // nothing.
    host_.Fail(testsupport::MapOp::PutItemStr, u"locked", E_ACCESSDENIED);
    EXPECT_EQ(map_->put_ItemStr(_bstr_t(u"locked"), _bstr_t(u"x")), E_ACCESSDENIED);
    // A null value is logged as "(null)" and stored as an empty string.
    EXPECT_EQ(map_->put_ItemStr(_bstr_t(u"open"), nullptr), S_OK);
    EXPECT_EQ(map_->put_ItemBool(_bstr_t(u"flag"), 0xFF), S_OK);
    // Custom items are kept apart from ordinary items, as the two reads after the log show.
    EXPECT_EQ(map_->put_CustomItemStr(_bstr_t(u"KIVONumBatches"), _bstr_t(u"2")), S_OK);
    EXPECT_THAT(host_.Calls(),
                ElementsAre("put_ItemStr locked=x", "put_ItemStr open=(null)",
                            "put_ItemBool flag=255", "put_CustomItemStr KIVONumBatches=2"));
    EXPECT_FALSE(host_.Has(u"locked"));
    EXPECT_EQ(host_.Str(u"open"), u"");
    EXPECT_EQ(host_.CustomStr(u"KIVONumBatches"), u"2");
    EXPECT_FALSE(host_.Has(u"KIVONumBatches"));
}

TEST_F(TestHost, OptionalInterfacesAreAnsweredOnlyWhenConfigured) {
    EXPECT_FALSE(ILSNamedPropertyResolverPtr(map_));
    EXPECT_FALSE(ILSAddressExpanderPtr(map_));
    // Configuring a named property tag turns on the resolver interface only; the address expander
    // stays unanswered.
    host_.SetNamedPropertyTag(0x8514, 0x8514000B);
    EXPECT_TRUE(ILSNamedPropertyResolverPtr(map_));
    EXPECT_FALSE(ILSAddressExpanderPtr(map_));
}

TEST(TestShutdownInformer, AsksForShutdownAfterTheScriptedQuestions) {
    testsupport::LeakCheck leakCheck;
    ILSShutdownInformerPtr informer(testsupport::TestShutdownInformer::Create(), false);
    // With 2, the first two questions are answered false and every later one true.
    static_cast<testsupport::TestShutdownInformer*>(informer.GetInterfacePtr())->ShutdownAfter(2);
    std::vector<VARIANT_BOOL> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(informer->GetIsShutdownRequested());
    }
    EXPECT_THAT(answers, ElementsAre(VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE));
}

TEST(TestFieldSet, HandsOutFieldInfosOfItsTableOnly) {
    testsupport::LeakCheck leakCheck;
    ILSKIVOFieldSetInfoPtr set(
        testsupport::TestFieldSet::Create({{.name = u"HPRM-Title", .displayName = u"Title"}}),
        false);
    // The sentinel shows that a failed lookup leaves the out pointer as it was; names match
    // case-sensitively, so "HPRM-title" misses.
    ILSKIVOFieldInfo* untouched = reinterpret_cast<ILSKIVOFieldInfo*>(0x10);
    EXPECT_EQ(set->raw_getFieldInfo(_bstr_t(u"HPRM-title"), &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, reinterpret_cast<ILSKIVOFieldInfo*>(0x10));
    const ILSKIVOFieldInfoPtr info = set->getFieldInfo(u"HPRM-Title");
    EXPECT_EQ(std::u16string_view(info->get_DisplayName()), u"Title");
    // The table entry gives no type, and the info reports 2.
    EXPECT_EQ(info->get_FieldType(), 2);
}

}  // namespace
