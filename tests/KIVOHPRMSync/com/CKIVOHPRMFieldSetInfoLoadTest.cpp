/*
 * Tests how a field set loads from a repository's catalogue text under "CTInfo" and from
 * per-record-type form documents under "CT-" plus the type's uri. The tests check which fields
 * become visible and in what order, which become view columns, and the attributes each field
 * reports. Each test either seeds the service model and calls StoreCatalogue, or writes catalogue
 * text into repository_ directly; it then makes a set with NewFieldSet and calls Load.
 * VisibleFields, ViewFields, Offered and Attributes read the outcome back. Settings are written
 * with WriteSettings before Load, because Load reads them on every call; refusals are checked by
 * HRESULT and by lines in log_.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "platform/system/UserName.h"
#include "tests/support/FieldSetTest.h"

namespace {

using fakeservice::FakePropertyDefinition;
using testsupport::CatalogueText;
using testsupport::FormDocument;
using testsupport::FormOf;
using testsupport::TestPropertyMap;
using Names = std::vector<std::u16string>;
using AttributeTexts = std::map<std::u16string, std::u16string>;

// A catalogue record type element with the five attributes.
std::u16string RecordTypeElement(std::u16string_view name, std::u16string_view uri,
                                 std::u16string_view behaviour = u"Document",
                                 std::u16string_view level = u"0") {
    // ContainerLevelInclusive is always 0 here; with the defaults, RecordTypeElement(u"Doc", u"1")
    // yields <RecordType Name='Doc' Uri='1' UsualBehaviour='Document' ContainerLevel='0'
    // ContainerLevelInclusive='0'/>.
    return u"<RecordType Name='" + std::u16string(name) + u"' Uri='" + std::u16string(uri) +
           u"' UsualBehaviour='" + std::u16string(behaviour) + u"' ContainerLevel='" +
           std::u16string(level) + u"' ContainerLevelInclusive='0'/>";
}

// A definition element of a field with an id and a format.
std::u16string Definition(std::u16string_view id, std::u16string_view extra = u"") {
    // IsAField is fixed to false and PFFormat to String, so the definition passes the type check
    // that raises "No type found". The extra text, such as a Caption or a Values block, is spliced
    // in just before the closing tag.
    return u"<PropertyOrFieldDef><Id>" + std::u16string(id) +
           u"</Id><IsAField>false</IsAField><PFFormat>String</PFFormat>" + std::u16string(extra) +
           u"</PropertyOrFieldDef>";
}

class FieldSetLoadTest : public testsupport::FieldSetTest {
protected:
    // Record types "Document" (its form: date created, client code, title, container) and
    // "Folder"; the title, number, date-created, record-type, container and hidden fields and a
    // user-defined field "Client Code" of the document type.
    void SeedModel() {
        // AddRecordType returns the new type's uri; it is kept so tests can load exactly this
        // record type.
        document_ = AddRecordType(
            "Document", "Document",
            FormOf({"RecordDateCreated", "ClientCode", "RecordTitle", "RecordContainer"}));
        folder_ = AddRecordType("Folder", "Folder", FormOf({"RecordTitle"}), 1);
        // The property list is assigned as a whole and replaces anything seeded earlier. Hidden
        // and RecordNumber are on no form, so they get attributes but are never visible.
        auto model = service_.Model();
        // Client Code is used by Document only, so it loads as udf:ClientCode for the document
        // type and is absent for Folder.
        model->AddFieldDefinition({.name = "Client Code", .usedBy = "Document"});
        model->propertyDefinitions = {
            {.id = "RecordTitle",
             .caption = "Title",
             .isAField = "false",
             .length = 254,
             .readOnly = false},
            {.id = "RecordNumber", .caption = "Number", .isAField = "false", .readOnly = true},
            {.id = "RecordDateCreated",
             .caption = "Date Created",
             .isAField = "false",
             .format = "Datetime"},
            {.id = "RecordRecordType", .caption = "Record Type", .isAField = "false"},
            {.id = "RecordContainer", .caption = "Container", .isAField = "false"},
            {.id = "ClientCode", .caption = "Client Code", .isAField = "true"},
            {.id = "Hidden", .caption = "Hidden", .isAField = "false"},
        };
    }

    std::u16string document_;
    std::u16string folder_;
};

TEST_F(FieldSetLoadTest, LoadsTheCurrentRecordTypesFieldsInFormOrder) {
    SeedModel();
    StoreCatalogue();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    // No uri is given, so the first offered type, Document, is current and its form decides the
    // visible fields.
    ASSERT_EQ(Load(set), S_OK);

    // A new item: the record-type field first, the others as the form places them; the
    // container is not shown for a new item.
    EXPECT_EQ(VisibleFields(set), (Names{u"HPRM-RecordRecordType", u"HPRM-RecordDateCreated",
                                         u"HPRM-udf:ClientCode", u"HPRM-RecordTitle"}));
    // The all-field count equals the visible list, although Number and Hidden also report
    // attributes below.
    EXPECT_EQ(set->getAllFieldCount(), 4);
    // RecordNumber and RecordDateCreated are the catalogue's view columns; RecordNumber is a
    // column even though no form shows it.
    EXPECT_EQ(ViewFields(set), (Names{u"HPRM-RecordNumber", u"HPRM-RecordDateCreated"}))
        << "in catalogue order, displayed or not";
    EXPECT_EQ(CStdStr(set->getDefaultViewName()), u"Default View");
    // Any view index, here 7, names the single default view.
    EXPECT_EQ(CStdStr(set->getViewName(7)), u"Default View");
    EXPECT_EQ(set->getViewCount(), 1);
    EXPECT_EQ(set->getShowPropertyPages(), VARIANT_TRUE);

    // Length 254 and readOnly false come from the model's definition. Required is empty text
    // because the form does not mark the title mandatory, and multiEdit is true by default.
    EXPECT_EQ(Attributes(set, u"HPRM-RecordTitle"),
              (AttributeTexts{{u"name", u"RecordTitle"},
                              {u"displayName", u"Title"},
                              {u"type", u"String"},
                              {u"length", u"254"},
                              {u"readOnly", u"false"},
                              {u"required", u""},
                              {u"multiEdit", u"true"},
                              {u"defaultValue", u""},
                              {u"lookupValuesTsv", u""},
                              {u"uncheckedByDefault", u"false"}}));
    const AttributeTexts number = Attributes(set, u"HPRM-RecordNumber");
    EXPECT_EQ(number.at(u"readOnly"), u"true");
    EXPECT_EQ(number.at(u"length"), u"0") << "no Property/Length";
    EXPECT_EQ(Attributes(set, u"HPRM-Hidden").at(u"readOnly"), u"false")
        << "loaded, though not displayed; no Property/IsReadOnly";
    // The container is read-only even on a new item, where it is not shown.
    EXPECT_EQ(Attributes(set, u"HPRM-RecordContainer").at(u"readOnly"), u"true");
    // Field names carry the HPRM- prefix, and a user-defined field's name carries udf: before its
    // id.
    EXPECT_EQ(Attributes(set, u"HPRM-udf:ClientCode").at(u"name"), u"udf:ClientCode");

    // The repository may switch the property pages off.
    repository_->SetBool(u"Quellix.NoPropertyPages", 1);
    ASSERT_EQ(Load(set), S_OK);
    EXPECT_EQ(set->getShowPropertyPages(), VARIANT_FALSE);
}

TEST_F(FieldSetLoadTest, EachRefusalHasItsLine) {
    // A valid record type element, reused by the cases that break only the definitions or the
    // form.
    const std::u16string good = RecordTypeElement(u"Doc", u"1");
    const struct {
        const char* name;
        std::function<void(TestPropertyMap&)> arrange;
        HRESULT result;
        const char* line;
    } cases[] = {
        {"another repository type",
         [](TestPropertyMap& map) { map.SetStr(u"Quellix.RepositoryType", u"hprm"); }, E_INVALIDARG,
         "CKIVOHPRMFieldSetInfo::innerInitializeReposRepository is not a HPRM repository: hprm"},
        {"no catalogue", [](TestPropertyMap&) {}, E_INVALIDARG,
         "No content type information found"},
        {"an unreadable catalogue",
         [](TestPropertyMap& map) {
             // The catalogue text exists, but reading it fails; that is reported the same way as a
             // missing catalogue.
             map.SetStr(u"CTInfo", u"<metadata/>");
             map.Fail(testsupport::MapOp::GetItemStr, u"CTInfo", E_FAIL);
         },
         E_INVALIDARG, "No content type information found"},
        {"no record types",
         [](TestPropertyMap& map) {
             // The refusal text names PropertyDescriptions, but it also covers a missing
             // RecordTypes list, a list nested inside the descriptions, and text that does not
             // parse.
             map.SetStr(u"CTInfo", u"<metadata><PropertyDescriptions/></metadata>");
         },
         E_INVALIDARG, "No PropertyDescriptions found"},
        {"a record types element elsewhere",
         [](TestPropertyMap& map) {
             map.SetStr(u"CTInfo",
                        u"<metadata><PropertyDescriptions><RecordTypes/></PropertyDescriptions>"
                        u"</metadata>");
         },
         E_INVALIDARG, "No PropertyDescriptions found"},
        {"a malformed catalogue",
         [](TestPropertyMap& map) { map.SetStr(u"CTInfo", u"<metadata><RecordTypes>"); },
         E_INVALIDARG, "No PropertyDescriptions found"},
        {"a blank container level",
         [](TestPropertyMap& map) {
             // A container level of a single space is not a number; the failure surfaces as an
             // HRESULT caught at the interface and returns E_INVALIDARG.
             map.SetStr(u"CTInfo",
                        CatalogueText(u"", RecordTypeElement(u"Doc", u"1", u"Document", u" ")));
         },
         E_INVALIDARG, "innerInitializeRepos: Caught HRESULT at interface"},
        {"a definition without a format",
         [&](TestPropertyMap& map) {
             map.SetStr(u"CTInfo",
                        CatalogueText(u"<PropertyOrFieldDef><Id>X</Id><IsAField>false</IsAField>"
                                      u"</PropertyOrFieldDef>",
                                      good));
         },
         E_INVALIDARG, "No type found"},
        {"a definition repeated without a format",
         [&](TestPropertyMap& map) {
             // An earlier definition of X with a format does not save a later one without it; each
             // definition is checked.
             map.SetStr(
                 u"CTInfo",
                 CatalogueText(Definition(u"X") + u"<PropertyOrFieldDef><Id>X</Id><IsAField>false"
                                                  u"</IsAField></PropertyOrFieldDef>",
                               good));
         },
         E_INVALIDARG, "No type found"},
        {"a wrongly shaped form",
         [&](TestPropertyMap& map) {
             map.SetStr(u"CTInfo", CatalogueText(Definition(u"X"), good));
             // Pages must be an array. A string there raises a std::exception, and only that case
             // ends in E_FAIL instead of E_INVALIDARG.
             map.SetStr(u"CT-1", FormDocument(u"{\"Pages\": \"one\"}"));
         },
         E_FAIL, "innerInitializeRepos: Caught std::exception at interface"},
    };
    // Counts matching lines so each case can require exactly one new line, whatever earlier cases
    // left in the shared log.
    const auto count = [&](const char* fragment) {
        int found = 0;
        for (const auto& line : log_.Lines()) {
            found += line.text.find(fragment) != std::string::npos ? 1 : 0;
        }
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count(c.line);
        TestPropertyMap* map = NewItem();
        // Each case starts from an accepted repository type, which the first case overwrites.
        map->SetStr(u"Quellix.RepositoryType", u"HPRM");
        c.arrange(*map);
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        EXPECT_EQ(
            set->raw_initializeFromReposWithDefaultContentType(map, _bstr_t(u""), _bstr_t(u"")),
            c.result);
        EXPECT_EQ(count(c.line), before + 1);
        // Whichever step fails, the set is left with no visible fields and with property pages
        // off.
        EXPECT_EQ(set->getVisibleFieldCount(), 0);
        EXPECT_EQ(set->getShowPropertyPages(), VARIANT_FALSE);
    }
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    // A null map is refused before anything else is read.
    EXPECT_EQ(
        set->raw_initializeFromReposWithDefaultContentType(nullptr, _bstr_t(u""), _bstr_t(u"")),
        E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("pPropMap cannot be NULL"));
}

TEST_F(FieldSetLoadTest, ARecordTypeWithoutAnAttributeFailsTheLoadAndKeepsTheEarlierOnes) {
    const struct {
        const char16_t* element;
        const char* line;
    } cases[] = {
        {u"<RecordType Uri='2' UsualBehaviour='Document' ContainerLevel='0' "
         u"ContainerLevelInclusive='0'/>",
         "expected Name not found"},
        {u"<RecordType Name='B' UsualBehaviour='Document' ContainerLevel='0' "
         u"ContainerLevelInclusive='0'/>",
         "expected Uri not found"},
        {u"<RecordType Name='B' Uri='2' UsualBehaviour='Document' ContainerLevelInclusive='0'/>",
         "expected containerLevel not found"},
        {u"<RecordType Name='B' Uri='2' UsualBehaviour='Document' ContainerLevel='0'/>",
         "expected containerLevelinclusive not found"},
        {u"<RecordType Name='B' Uri='2' ContainerLevel='0' ContainerLevelInclusive='0'/>",
         "expected UsualBehaviour not found"},
    };
    // Each catalogue has a complete type A followed by a type missing one attribute. The load
    // fails, but A was read first and stays on offer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        repository_->SetStr(
            u"CTInfo", CatalogueText(Definition(u"X"), RecordTypeElement(u"A", u"1") + c.element));
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        EXPECT_EQ(Load(set), E_INVALIDARG);
        EXPECT_TRUE(log_.Contains(c.line));
        EXPECT_EQ(Offered(set), Names{u"A"});
    }
}

// A catalogue's record types are the document's own: an element of that name among the
// property definitions the server sent is not one.
TEST_F(FieldSetLoadTest, OnlyTheCataloguesOwnRecordTypesAreRead) {
    // The definition's Values block holds a RecordType element; only the catalogue's own list
    // yields record types, so Doc alone is offered while X still loads as a field.
    repository_->SetStr(
        u"CTInfo", CatalogueText(Definition(u"X", u"<Values><RecordType>Box</RecordType></Values>"),
                                 RecordTypeElement(u"Doc", u"1")));
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    EXPECT_EQ(Offered(set), Names{u"Doc"});
    EXPECT_FALSE(Attributes(set, u"HPRM-X").empty());
}

// A catalogue that defines a field twice shows it once, as its later definition describes it:
// the record-type field stays first and alone there, a view column is not repeated.
TEST_F(FieldSetLoadTest, AFieldDefinedTwiceIsListedOnce) {
    // RecordRecordType and RecordNumber are each defined twice. The later caption "Again" is the
    // one the field reports.
    const std::u16string fields = Definition(u"RecordRecordType", u"<Caption>Type</Caption>") +
                                  Definition(u"RecordTitle") + Definition(u"RecordNumber") +
                                  Definition(u"RecordRecordType", u"<Caption>Again</Caption>") +
                                  Definition(u"RecordNumber");
    repository_->SetStr(u"CTInfo", CatalogueText(fields, RecordTypeElement(u"Doc", u"1")));
    repository_->SetStr(u"CT-1",
                        FormDocument(u"{\"Pages\": [{\"PageItems\": [{\"Name\": "
                                     u"\"RecordTitle\"}, {\"Name\": \"RecordNumber\"}]}]}"));
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    // The record-type field stays first even though the form leaves it out.
    EXPECT_EQ(VisibleFields(set),
              (Names{u"HPRM-RecordRecordType", u"HPRM-RecordTitle", u"HPRM-RecordNumber"}));
    // Five definitions collapse to three fields.
    EXPECT_EQ(set->getAllFieldCount(), 3);
    EXPECT_EQ(ViewFields(set), Names{u"HPRM-RecordNumber"});
    EXPECT_EQ(Attributes(set, u"HPRM-RecordRecordType").at(u"displayName"), u"Again");
}

TEST_F(FieldSetLoadTest, TheDefaultRecordTypeGoesFirstAndBecomesCurrent) {
    // Memo and DOCUMENT are document types and Box is a folder type; a plain load offers only the
    // document types.
    AddRecordType("Memo", "Document", FormOf({"RecordTitle"}));
    AddRecordType("DOCUMENT", "Document", FormOf({"RecordNumber"}));
    AddRecordType("Box", "Folder");
    service_.Model()->propertyDefinitions = {{.id = "RecordTitle", .isAField = "false"},
                                             {.id = "RecordNumber", .isAField = "false"}};
    StoreCatalogue();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    // With no setting, DOCUMENT is moved ahead of Memo although it was added later. The match
    // ignores case, as the "memo" setting below shows.
    EXPECT_EQ(Offered(set), (Names{u"DOCUMENT", u"Memo"}));
    EXPECT_EQ(VisibleFields(set), Names{u"HPRM-RecordNumber"}) << "the form of the default";

    // The setting is read at every load; the current record type stays.
    WriteSettings({"\"HPRMSync.RecordType\"=\"memo\""});
    // After the setting, Memo heads the list, but the current type stays DOCUMENT from the first
    // load, so its form still decides what is visible.
    ASSERT_EQ(Load(set), S_OK);
    EXPECT_EQ(Offered(set), (Names{u"Memo", u"DOCUMENT"}));
    EXPECT_EQ(VisibleFields(set), Names{u"HPRM-RecordNumber"});
    EXPECT_TRUE(log_.Contains("defaultRecordTypeName memo"));
}

TEST_F(FieldSetLoadTest, TheCurrentRecordTypeAndFolderModeSurviveLoads) {
    const std::u16string memo = AddRecordType("Memo", "Document", FormOf({"RecordTitle"}));
    const std::u16string box = AddRecordType("Box", "Folder", FormOf({"RecordNumber"}));
    service_.Model()->propertyDefinitions = {{.id = "RecordTitle", .isAField = "false"},
                                             {.id = "RecordNumber", .isAField = "false"}};
    StoreCatalogue();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    // The uri list is comma-separated and empty entries are skipped: in ",<box>,,<memo>" the first
    // id found is Box's, which becomes current.
    ASSERT_EQ(Load(set, (u"," + box + u",," + memo).c_str()), S_OK);
    EXPECT_EQ(VisibleFields(set), Names{u"HPRM-RecordNumber"}) << "the first given id";
    // Box is a folder type, so the set switches to folder mode and offers folder types only.
    EXPECT_EQ(Offered(set), Names{u"Box"}) << "a folder record type: folder mode";

    // Loading the same set again with Memo's uri changes neither the current type nor folder mode.
    ASSERT_EQ(Load(set, memo.c_str()), S_OK);
    EXPECT_EQ(VisibleFields(set), Names{u"HPRM-RecordNumber"});
    EXPECT_EQ(Offered(set), Names{u"Box"});

    // Without the default the first record type is current.
    const ILSKIVOFieldSetInfoPtr all = NewFieldSet();
    // Without a folder map, a fresh set takes the first offered type, Memo, as current.
    ASSERT_EQ(all->raw_initializeFromReposWithAllFields(repository_, nullptr), S_OK);
    EXPECT_EQ(VisibleFields(all), Names{u"HPRM-RecordTitle"});
    EXPECT_EQ(Offered(all), Names{u"Memo"});
}

TEST_F(FieldSetLoadTest, UserDefinedFieldsFollowTheirRecordTypes) {
    SeedModel();
    {
        auto model = service_.Model();
        // A user-defined field used by no record type, with a property of matching caption; it is
        // not loaded for the document type.
        model->AddFieldDefinition({.name = "Nobody"});
        model->propertyDefinitions.push_back(
            {.id = "Unused", .caption = "Nobody", .isAField = "true"});
    }
    StoreCatalogue();
    const ILSKIVOFieldSetInfoPtr document = NewFieldSet();
    ASSERT_EQ(Load(document, document_.c_str()), S_OK);
    EXPECT_FALSE(Attributes(document, u"HPRM-udf:ClientCode").empty());
    EXPECT_TRUE(Attributes(document, u"HPRM-udf:Unused").empty());

    const ILSKIVOFieldSetInfoPtr folder = NewFieldSet();
    ASSERT_EQ(Load(folder, folder_.c_str()), S_OK);
    // ClientCode belongs to Document only, so the Folder set lacks it, while standard fields such
    // as the title load for both.
    EXPECT_TRUE(Attributes(folder, u"HPRM-udf:ClientCode").empty());
    EXPECT_FALSE(Attributes(folder, u"HPRM-RecordTitle").empty());

    // Without any record type there is no current one: every field is loaded.
    repository_->SetStr(u"CTInfo",
                        CatalogueText(u"<PropertyOrFieldDef><Id>Free</Id><IsAField>true</IsAField>"
                                      u"<PFFormat>String</PFFormat><KIVORecordType/>"
                                      u"</PropertyOrFieldDef>",
                                      u""));
    const ILSKIVOFieldSetInfoPtr none = NewFieldSet();
    ASSERT_EQ(Load(none), S_OK);
    EXPECT_EQ(Attributes(none, u"HPRM-udf:Free").at(u"name"), u"udf:Free");
    EXPECT_EQ(VisibleFields(none), Names{});
}

TEST_F(FieldSetLoadTest, AnEmptySelectorLoadsUserDefinedFieldsAndTheRecordTypeOnly) {
    // An empty selector keeps only user-defined fields and the record-type field, so the title has
    // no attributes and the view has no columns.
    WriteSettings({"\"HPRMSync.PropertyOrFieldDefSelector\"=\"\""});
    SeedModel();
    StoreCatalogue();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set, document_.c_str()), S_OK);
    EXPECT_EQ(VisibleFields(set), (Names{u"HPRM-RecordRecordType", u"HPRM-udf:ClientCode"}));
    EXPECT_TRUE(Attributes(set, u"HPRM-RecordTitle").empty());
    EXPECT_EQ(ViewFields(set), Names{});
}

TEST_F(FieldSetLoadTest, TheFormDecidesWhatIsShownInWhichOrder) {
    // Author is on no form unless a case stores one that names it.
    const std::u16string fields = Definition(u"RecordTitle") + Definition(u"RecordNumber") +
                                  Definition(u"RecordRecordType") + Definition(u"Author");
    repository_->SetStr(u"CTInfo", CatalogueText(fields, RecordTypeElement(u"Doc", u"1")));
    const struct {
        const char* name;
        std::optional<std::u16string> document;  // none stored
        Names visible;
        std::u16string authorLookups;
        std::u16string authorRequired;
    } cases[] = {
        {"no form document", std::nullopt, {u"HPRM-RecordRecordType"}, u"", u""},
        {"the form null", FormDocument(u"null"), {u"HPRM-RecordRecordType"}, u"", u""},
        {"no definition element",
         u"<RecordType version='1'/>",
         {u"HPRM-RecordRecordType"},
         u"",
         u""},
        {"unparsable", FormDocument(u"{\"Pages\": ["), {u"HPRM-RecordRecordType"}, u"", u""},
        {"no page items", FormDocument(u"{\"Pages\": [{}]}"), {u"HPRM-RecordRecordType"}, u"", u""},
        {"page order, a repeated name, lookups and mandatory",
         FormDocument(
             u"{\"Pages\": [{\"PageItems\": [{\"Name\": null}, {\"Other\": 1}, "
             u"{\"Name\": \"AUTHOR\", \"LookupValues\": [\"Ann\", \"\", 7], "
             u"\"Mandatory\": true}, {\"Name\": \"recordtitle\"}, "
             u"{\"Name\": \"RecordRecordType\"}, {\"Name\": \"Author\", "
             u"\"Mandatory\": false}]}, {\"PageItems\": [{\"Name\": \"RecordNumber\"}]}]}"),
         {u"HPRM-RecordRecordType", u"HPRM-Author", u"HPRM-RecordTitle"},
         u"Ann\t\t7",
         u"true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.document) {
            repository_->SetStr(u"CT-1", *c.document);
        } else {
            // The form is removed when a case has none, so an earlier case's form does not carry
            // over.
            repository_->Remove(u"CT-1");
        }
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        ASSERT_EQ(Load(set), S_OK);
        EXPECT_EQ(VisibleFields(set), c.visible);
        const AttributeTexts author = Attributes(set, u"HPRM-Author");
        EXPECT_EQ(author.at(u"lookupValuesTsv"), c.authorLookups);
        EXPECT_EQ(author.at(u"required"), c.authorRequired);
        // RecordNumber is on no form in most cases, yet it is always loaded.
        EXPECT_EQ(Attributes(set, u"HPRM-RecordNumber").at(u"name"), u"RecordNumber");
    }
    // Only the case with a bare RecordType element logs this line.
    EXPECT_TRUE(log_.Contains("No DataEntryFormDefinition element found"));
}

TEST_F(FieldSetLoadTest, NewAndExistingItemsDifferInPlacementAndRecordType) {
    SeedModel();
    // A hyphen in an id is escaped in the field name: Record-Part becomes HPRM-Record----Part,
    // while the internal name keeps the hyphen.
    service_.Model()->propertyDefinitions.push_back(
        {.id = "Record-Part", .caption = "Part", .isAField = "false"});
    StoreCatalogue();

    const ILSKIVOFieldSetInfoPtr existing = NewFieldSet();
    DescribeItem(existing, false);
    ASSERT_EQ(Load(existing, document_.c_str()), S_OK);
    // An existing item shows the container after the form's fields.
    EXPECT_EQ(VisibleFields(existing),
              (Names{u"HPRM-RecordRecordType", u"HPRM-RecordDateCreated", u"HPRM-udf:ClientCode",
                     u"HPRM-RecordTitle", u"HPRM-RecordContainer"}));
    // An existing item's record type cannot be changed, while a new item's can, as checked below;
    // the container is read-only in both.
    EXPECT_EQ(Attributes(existing, u"HPRM-RecordRecordType").at(u"readOnly"), u"true");
    const AttributeTexts container = Attributes(existing, u"HPRM-RecordContainer");
    EXPECT_EQ(container.at(u"readOnly"), u"true");
    EXPECT_EQ(container.at(u"required"), u"false");
    EXPECT_EQ(Attributes(existing, u"HPRM-Record----Part").at(u"name"), u"Record-Part");

    const ILSKIVOFieldSetInfoPtr fresh = NewFieldSet();
    DescribeItem(fresh, true);
    ASSERT_EQ(Load(fresh, document_.c_str()), S_OK);
    EXPECT_EQ(Attributes(fresh, u"HPRM-RecordRecordType").at(u"readOnly"), u"false");
    EXPECT_EQ(Attributes(fresh, u"HPRM-RecordContainer").at(u"readOnly"), u"true");
}

TEST_F(FieldSetLoadTest, ViewColumnsFollowTheCatalogueNotTheSetting) {
    // The setting separates names by spaces and commas; "recordnumber" differs in case from
    // RecordNumber and so becomes no column.
    WriteSettings(
        {"\"HPRMSync.DefaultViewFieldNames\"=\"RecordDateCreated  RecordTitle,,recordnumber\""});
    SeedModel();
    StoreCatalogue();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    // The two matching names come out in catalogue order, not in the setting's order.
    EXPECT_EQ(ViewFields(set), (Names{u"HPRM-RecordTitle", u"HPRM-RecordDateCreated"}))
        << "exact names, in catalogue order";
}

// The creation date's attributes under the four settings that shape them.
struct DateCreatedCase {
    const char* name;
    const char* settings;  // lines of the user settings
    // required, multiEdit, uncheckedByDefault for a new document, a new e-mail, an existing
    // e-mail; the form marks the field mandatory.
    std::u16string newDocument[3];
    std::u16string newEmail[3];
    std::u16string existingEmail[3];
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const DateCreatedCase& c, std::ostream* out) {
    *out << c.name;
}

class DateCreatedTest : public FieldSetLoadTest,
                        public ::testing::WithParamInterface<DateCreatedCase> {};

TEST_P(DateCreatedTest, RequiredMultiEditAndUnchecked) {
    // The settings are written before the load, which reads them.
    WriteSettings({GetParam().settings});
    Json::Value form = FormOf({"RecordDateCreated"});
    // The form marks the date mandatory, so whether it is required depends only on the settings
    // and the item.
    form["Pages"][0]["PageItems"][0]["Mandatory"] = true;
    const std::u16string uri = AddRecordType("Document", "Document", form);
    service_.Model()->propertyDefinitions = {
        {.id = "RecordDateCreated", .isAField = "false", .format = "Datetime"}};
    StoreCatalogue();
    const struct {
        bool isNew;
        const char16_t* messageClass;
        const std::u16string* expected;
    } items[] = {
        {true, u"IPM.Document.Word", GetParam().newDocument},
        {true, u"IPM.Note", GetParam().newEmail},
        {false, u"IPM.Note", GetParam().existingEmail},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(testing::Message() << item.isNew << " " << WideToAnsi(item.messageClass));
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        // DescribeItem sets whether the item is new and its class; IPM.Note is the e-mail class in
        // these cases.
        DescribeItem(set, item.isNew, item.messageClass);
        ASSERT_EQ(Load(set, uri.c_str()), S_OK);
        const AttributeTexts attributes = Attributes(set, u"HPRM-RecordDateCreated");
        EXPECT_EQ(attributes.at(u"required"), item.expected[0]);
        EXPECT_EQ(attributes.at(u"multiEdit"), item.expected[1]);
        EXPECT_EQ(attributes.at(u"uncheckedByDefault"), item.expected[2]);
    }
}

// With the defaults, every item gives required true, multiEdit true and unchecked false.
// EmailNotRequired clears required for a new e-mail only. EmailRulesSwitchedOn clears multiEdit
// and sets unchecked for e-mails, new or existing. Suppressed also clears required and multiEdit
// and sets unchecked for a new document, while an existing e-mail stays required.
INSTANTIATE_TEST_SUITE_P(
    Settings, DateCreatedTest,
    ::testing::Values(DateCreatedCase{"Defaults",
                                      "",
                                      {u"true", u"true", u"false"},
                                      {u"true", u"true", u"false"},
                                      {u"true", u"true", u"false"}},
                      DateCreatedCase{"EmailNotRequired",
                                      "\"HPRMSync.AllowEmailDateCreatedRequired\"=dword:00000000",
                                      {u"true", u"true", u"false"},
                                      {u"false", u"true", u"false"},
                                      {u"true", u"true", u"false"}},
                      DateCreatedCase{"EmailRulesSwitchedOn",
                                      "\"HPRMSync.NoMultiEditForEmailCreateDate\"=dword:00000001\n"
                                      "\"HPRMSync.UncheckEmailCreateDate\"=dword:00000001",
                                      {u"true", u"true", u"false"},
                                      {u"true", u"false", u"true"},
                                      {u"true", u"false", u"true"}},
                      DateCreatedCase{
                          "Suppressed",
                          "\"HPRMSync.SuppressNewItemRequiredDateCreated\"=dword:00000001\n"
                          "\"HPRMSync.NoMultiEditForEmailCreateDate\"=dword:00000001\n"
                          "\"HPRMSync.UncheckEmailCreateDate\"=dword:00000001",
                          {u"false", u"false", u"true"},
                          {u"false", u"false", u"true"},
                          {u"true", u"false", u"true"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The assignee's default: the login name when so configured, else the repository's user name;
// only for a new item.
class AssigneeTest : public FieldSetLoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AssigneeTest, DefaultsForNewItemsOnly) {
    const bool toLoginName = GetParam();
    // Without this setting, the default comes from the repository's user name.
    if (toLoginName) {
        WriteSettings({"\"HPRMSync.DefaultAssigneeToLoginName\"=dword:00000001"});
    }
    const std::u16string uri = AddRecordType("Document", "Document", FormOf({"RecordAssignee"}));
    service_.Model()->propertyDefinitions = {{.id = "RecordAssignee", .isAField = "false"}};
    StoreCatalogue();
    // The test reads the current login name itself to compare against; size is counted in
    // characters.
    char16_t buffer[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetUserNameW(buffer, &size));
    const std::u16string login(buffer);

    const struct {
        bool isNew;
        const char16_t* userName;  // the repository's "KIVO.LoginNameForUser"; null: none
        std::u16string expected;
    } cases[] = {
        {true, u"DOMAIN\\ann", toLoginName ? login : u"DOMAIN\\ann"},
        {true, nullptr, toLoginName ? login : u""},
        {false, u"DOMAIN\\ann", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isNew << " " << (c.userName != nullptr));
        if (c.userName == nullptr) {
            // The key is removed so the previous case's value does not carry over.
            repository_->Remove(u"KIVO.LoginNameForUser");
        } else {
            repository_->SetStr(u"KIVO.LoginNameForUser", c.userName);
        }
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        DescribeItem(set, c.isNew);
        ASSERT_EQ(Load(set, uri.c_str()), S_OK);
        EXPECT_EQ(Attributes(set, u"HPRM-RecordAssignee").at(u"defaultValue"), c.expected);
    }
    // Only the login-name path logs the user name line.
    EXPECT_EQ(log_.Contains("Username: "), toLoginName);
}

INSTANTIATE_TEST_SUITE_P(Settings, AssigneeTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "LoginName" : "RepositoryUser");
});

}  // namespace
