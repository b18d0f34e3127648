/*
 * Tests LSSyncHelper::setFieldValue, which converts a repository text value according to the
 * field's type and writes it to an item property named after the field's encoded display name. The
 * fixture pins the London zone and en_GB locale, captures the log, and checks after each write
 * that the field and the item are back to one reference. Write() builds a fresh TestFieldInfo from
 * a TestField description, and Writes() filters the item's calls down to puts. The last test
 * checks IsDocumentMessageClass on a set of message-class cases.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "platform/text/CodePage.h"
#include "platform/text/OleDate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OleDates.h"
#include "tests/support/TestFieldInfo.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using testsupport::DateOf;

using testsupport::FieldOp;
using testsupport::MapOp;
using testsupport::TestField;
using testsupport::TestFieldInfo;
using testsupport::TestPropertyMap;

// This deleter releases COM-style objects, so a unique_ptr drops the creation reference instead of
// deleting the object.
struct ReleaseObject {
    template <class T>
    void operator()(T* object) const {
        object->Release();
    }
};

// The default display name "Record_Amount-Due" is encoded by turning each '-' into "----" and '_'
// into '-', which gives kTyped.
TestField Field(LONG type, const char16_t* displayName = u"Record_Amount-Due") {
    TestField field;
    field.name = u"HPRM-Amount";
    field.displayName = displayName;
    field.fieldType = type;
    return field;
}

// The typed property of Field(): its display name encoded.
constexpr const char16_t* kTyped = u"Record-Amount----Due";

class SetFieldValue : public testing::Test {
protected:
    void SetUp() override {
        // tzset makes the C library reread TZ after setenv. Without it the zone change could go
        // unseen.
        setenv("TZ", "Europe/London", 1);
        tzset();
        UseLocale("en_GB.UTF-8");
        LSDiag::ErrorLoggingEnabled = true;
    }

    // Only the environment variable changes here. There is no setlocale call in this fixture.
    static void UseLocale(const char* locale) { setenv("LC_ALL", locale, 1); }

    // Writes `value` of a new field-info object of `field` to the item.
    HRESULT Write(const TestField& field, const char16_t* value) {
        const std::unique_ptr<TestFieldInfo, ReleaseObject> info(TestFieldInfo::Create(field, log));
        const HRESULT hr = LSSyncHelper::setFieldValue(info.get(), item.get(), value);
        EXPECT_EQ(info->Refs(), 1u);
        EXPECT_EQ(item->Refs(), 1u);
        return hr;
    }

    // Map calls other than reads.
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const auto& call : item->Calls()) {
            // An rfind from position 0 is a prefix test for "put_".
            if (call.rfind("put_", 0) == 0) {
                writes.push_back(call);
            }
        }
        return writes;
    }

    testsupport::LeakCheck leaks;
    testsupport::LogCapture capture;
    std::shared_ptr<testsupport::FieldLog> log = std::make_shared<testsupport::FieldLog>();
    std::unique_ptr<TestPropertyMap, ReleaseObject> item{TestPropertyMap::Create()};
};

TEST_F(SetFieldValue, PercentageBecomesAFraction) {
    TestField field = Field(5);
    field.isPercentage = true;
    // "12.5%" becomes 0.125, written as a double in a single put.
    ASSERT_EQ(Write(field, u"12.5%"), S_OK);
    EXPECT_EQ(item->Double(kTyped), 0.125);
    EXPECT_EQ(Writes().size(), 1u);
}

TEST_F(SetFieldValue, CurrencyOfTheUsersLocaleLosesItsSymbol) {
    TestField field = Field(5);
    field.isCurrency = true;
    field.currencyLocaleId = 2057;
    // The field's locale 2057 is the same as the en_GB user locale, so the pound sign is stripped.
    // The amount is stored as VT_CY, whose int64 is the value times 10000: 1234.50 gives 12345000.
    ASSERT_EQ(Write(field, u"\u00a31,234.50"), S_OK);
    const auto amount = item->Variant(kTyped);
    ASSERT_TRUE(amount.has_value());
    EXPECT_EQ(amount->vt, VT_CY);
    EXPECT_EQ(amount->cyVal.int64, 12345000);
}

// Repository numbers are invariant texts; a comma-decimal user locale must not regroup them.
TEST_F(SetFieldValue, NumbersAreReadInTheRepositoryFormWhateverTheUserLocale) {
    // Under de_DE a foreign-currency or plain number is still read with a dot decimal and written
    // as a double. A currency whose locale 1031 matches the user locale is read in that locale's
    // form: "12.5 €" gives VT_CY 125000, which is 12.5 times 10000.
    UseLocale("de_DE.UTF-8");
    TestField currency = Field(5, u"Foreign");
    currency.isCurrency = true;
    currency.currencyLocaleId = 2057;
    ASSERT_EQ(Write(currency, u"1234.5"), S_OK);
    EXPECT_EQ(item->Double(u"Foreign"), 1234.5);

    ASSERT_EQ(Write(Field(5, u"Plain"), u"12.5"), S_OK);
    EXPECT_EQ(item->Double(u"Plain"), 12.5);

    TestField own = Field(5, u"Own");
    own.isCurrency = true;
    own.currencyLocaleId = 1031;
    ASSERT_EQ(Write(own, u"12.5 \u20ac"), S_OK);
    ASSERT_TRUE(item->Variant(u"Own").has_value());
    EXPECT_EQ(item->Variant(u"Own")->cyVal.int64, 125000);
}

TEST_F(SetFieldValue, DatesAndTexts) {
    TestField date = Field(6, u"When");
    // The stored value's fraction is dropped by the field's display form.
    date.displayValues[u"2024-07-15T09:07:03.0000000Z"] = u"2024-07-15T09:07:03Z";
    ASSERT_EQ(Write(date, u"2024-07-15T09:07:03.0000000Z"), S_OK);
    EXPECT_EQ(item->Date(u"When"), DateOf(2024, 7, 15, 9, 7, 3));

    ASSERT_EQ(Write(Field(2, u"Noted"), u"2024-07-15T09:07:03Z"), S_OK);
    EXPECT_EQ(item->Str(u"Noted"), u"15/07/2024 10:07");
    ASSERT_EQ(Write(Field(4, u"State"), u"Open"), S_OK);
    EXPECT_EQ(item->Str(u"State"), u"Open");
    ASSERT_EQ(Write(Field(1, u"Spaced"), u"2024-07-15 09:07:03"), S_OK);
    EXPECT_EQ(item->Str(u"Spaced"), u"2024-07-15 09:07:03");
}

TEST_F(SetFieldValue, EmptyValueMakesNoCall) {
    // An empty value returns S_OK before touching the field or the item, so even null pointers
    // pass.
    ASSERT_EQ(Write(Field(5), u""), S_OK);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(item->Calls().empty());
    EXPECT_EQ(LSSyncHelper::setFieldValue(nullptr, nullptr, u""), S_OK);
}

TEST_F(SetFieldValue, NothingIsWrittenForValuesThatDoNotConvert) {
    // Each case returns S_OK with no put. Types 0 and 7 write nothing. Unparseable dates and
    // numbers are dropped. The currency case with locale 1033 keeps its "$", so it is no number.
    // Failed number conversions are logged with 80020005, and an E_FAIL return is logged as well.
    const struct {
        LONG type;
        bool currency;
        LONG currencyLocale;
        const char16_t* value;
    } cases[] = {
        {0, false, 2057, u"12"},
        {6, false, 2057, u"not a date"},
        {5, false, 2057, u"abc"},
        {5, true, 2057, u"abc"},
        // Another locale's amount keeps its symbol and is no number.
        {5, true, 1033, u"$12"},
        {7, false, 2057, u"12"},
    };
    for (const auto& c : cases) {
        TestField field = Field(c.type);
        field.isCurrency = c.currency;
        field.currencyLocaleId = c.currencyLocale;
        EXPECT_EQ(Write(field, c.value), S_OK) << c.type;
    }
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(capture.Contains("Failed to convert string value abc to double 80020005"));
    EXPECT_TRUE(capture.Contains("Failed to convert string value $12 to double 80020005"));
    EXPECT_TRUE(capture.Contains("LSSyncHelper::setFieldValueUnexpected return: 80004005"));
}

TEST_F(SetFieldValue, FailuresOfTheNumberBranchAreSwallowed) {
    // Failures while asking about currency, percentage or currency locale, and a failing double
    // put, are all swallowed and reported as S_OK.
    for (const FieldOp op : {FieldOp::IsCurrencyField, FieldOp::IsPercentage}) {
        TestField field = Field(5);
        field.failures[op] = E_ACCESSDENIED;
        EXPECT_EQ(Write(field, u"12"), S_OK);
    }
    TestField currency = Field(5);
    currency.isCurrency = true;
    currency.failures[FieldOp::CurrencyLocaleId] = E_ACCESSDENIED;
    EXPECT_EQ(Write(currency, u"12"), S_OK);
    EXPECT_TRUE(Writes().empty());

    item->FailAll(MapOp::PutItemDouble, E_FAIL);
    EXPECT_EQ(Write(Field(5), u"12"), S_OK);
}

TEST_F(SetFieldValue, OtherFailuresAnswerTheirHResult) {
    // A failing type query gives its own HRESULT. An empty display name gives E_INVALIDARG, and a
    // failing display-form call on a type-2 field passes DISP_E_OVERFLOW on. A null field or item
    // gives E_POINTER and is logged under the function's name.
    TestField type = Field(5);
    type.failures[FieldOp::FieldType] = E_ACCESSDENIED;
    EXPECT_EQ(Write(type, u"12"), E_ACCESSDENIED);
    EXPECT_EQ(Write(Field(5, u""), u"12"), E_INVALIDARG);
    TestField display = Field(2);
    display.failures[FieldOp::DisplayFieldValue] = DISP_E_OVERFLOW;
    EXPECT_EQ(Write(display, u"12"), DISP_E_OVERFLOW);
    EXPECT_TRUE(Writes().empty());

    const std::unique_ptr<TestFieldInfo, ReleaseObject> info(TestFieldInfo::Create(Field(2), log));
    EXPECT_EQ(LSSyncHelper::setFieldValue(nullptr, item.get(), u"x"), E_POINTER);
    EXPECT_EQ(LSSyncHelper::setFieldValue(info.get(), nullptr, u"x"), E_POINTER);
    EXPECT_TRUE(capture.Contains("LSSyncHelper::setFieldValue"));
}

TEST(LSSyncHelperMessageClass, IsDocumentMessageClass) {
    testsupport::LeakCheck leaks;
    // The cases show that a "IPM.Document" prefix or "IPM.Post.KIVO.Doc" counts as a document
    // unless the before-form-region class is a non-empty IPM.Post class. An empty before-class or
    // "IPM.Note" does not block it. The match is case-sensitive, and a missing message class is
    // never a document. A null item throws an HRESULT.
    const struct {
        const char16_t* messageClass;  // null: absent
        const char16_t* before;        // null: absent
        bool document;
    } cases[] = {
        {u"IPM.Document.Word.Document.12", nullptr, true},
        {u"IPM.Post.KIVO.Doc", nullptr, true},
        {u"IPM.Post.KIVO.Document", u"IPM.Note", true},
        {u"IPM.Document", u"", true},
        {u"IPM.Document.Word", u"IPM.Post", false},
        {u"IPM.Post.KIVO.Doc", u"IPM.Post.Custom", false},
        {u"IPM.Note", nullptr, false},
        {u"IPM.Post", nullptr, false},
        {u"ipm.document.word", nullptr, false},
        {nullptr, u"IPM.Document", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<TestPropertyMap, ReleaseObject> item(TestPropertyMap::Create());
        if (c.messageClass != nullptr) {
            item->SetStr(u"0x001a001f", c.messageClass);
        }
        if (c.before != nullptr) {
            item->SetStr(u"Quellix.BeforeFormRegionClass", c.before);
        }
        EXPECT_EQ(LSSyncHelper::IsDocumentMessageClass(item.get()), c.document)
            << platform::Utf16ToUtf8(c.messageClass ? c.messageClass : u"(none)");
    }
    EXPECT_THROW(LSSyncHelper::IsDocumentMessageClass(nullptr), HRESULT);
}

}  // namespace
