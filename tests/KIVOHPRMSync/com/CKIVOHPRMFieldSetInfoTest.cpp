/*
 * Tests a loaded field set's accessors: index and null-argument checks, field info lookup, reading
 * an item's record type from its property map, limiting offered types by the parent's container
 * level, folder and e-mail defaults, and applying a record type to an item. StoreTypes writes the
 * catalogue and a single form for uri 1. DescribeAndLoad describes an item through
 * raw_getMessageContentType before Load, so the item's flags and parent type are in place when the
 * load filters. Results are read back through Offered, VisibleFields and the record-type field's
 * choices, and refusals through HRESULTs and log_ lines.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "tests/support/FieldSetTest.h"

namespace {

using testsupport::CatalogueText;
using testsupport::FormDocument;
using testsupport::TestPropertyMap;
using Names = std::vector<std::u16string>;

// The result a set returns when it has no record type to give as a default.
constexpr HRESULT kNoRecordType = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// A record type element: name, uri, behaviour, level and inclusive flag.
std::u16string Type(std::u16string_view name, std::u16string_view uri,
                    std::u16string_view behaviour = u"Document", int level = 0,
                    bool inclusive = false) {
    // For example, Type(u"Level3Inclusive", u"23", u"Document", 3, true) yields ContainerLevel='3'
    // ContainerLevelInclusive='1'.
    return u"<RecordType Name='" + std::u16string(name) + u"' Uri='" + std::u16string(uri) +
           u"' UsualBehaviour='" + std::u16string(behaviour) + u"' ContainerLevel='" +
           std::u16string(CStdStr(std::to_string(level))) + u"' ContainerLevelInclusive='" +
           (inclusive ? u"1" : u"0") + u"'/>";
}

// The record-type, title and number definitions, all String non-fields. RecordNumber is on no
// form, so it becomes a view column but is never visible.
const std::u16string kFields =
    u"<PropertyOrFieldDef><Id>RecordRecordType</Id><IsAField>false</IsAField><PFFormat>String</"
    u"PFFormat>"
    u"</PropertyOrFieldDef>"
    u"<PropertyOrFieldDef><Id>RecordTitle</Id><IsAField>false</IsAField><PFFormat>String</PFFormat>"
    u"</PropertyOrFieldDef>"
    u"<PropertyOrFieldDef><Id>RecordNumber</Id><IsAField>false</IsAField><PFFormat>String</"
    u"PFFormat>"
    u"</PropertyOrFieldDef>";

class FieldSetInfoTest : public testsupport::FieldSetTest {
protected:
    // A catalogue of the standard fields and the given record types; the first has a form with
    // the title.
    void StoreTypes(const std::u16string& types) {
        // Each call replaces the catalogue and writes only CT-1, so types with other uris have no
        // form unless a test adds one.
        repository_->SetStr(u"CTInfo", CatalogueText(kFields, types));
        repository_->SetStr(
            u"CT-1",
            FormDocument(u"{\"Pages\": [{\"PageItems\": [{\"Name\": \"RecordTitle\"}]}]}"));
    }

    // The record types levelled for the level filter: two folders and documents of levels 1
    // to 4, one of level 3 inclusive.
    void StoreLevelledTypes() {
        // Box and Case have behaviours other than Document and act as the folder types in the
        // folder tests: Box at level 3, Case at level 2.
        StoreTypes(Type(u"Doc", u"1") + Type(u"Level1", u"11", u"Document", 1) +
                   Type(u"Level2", u"12", u"Document", 2) + Type(u"Level3", u"13", u"Document", 3) +
                   Type(u"Level3Inclusive", u"23", u"Document", 3, true) +
                   Type(u"Level4", u"14", u"Document", 4) + Type(u"Box", u"3", u"Box", 3) +
                   Type(u"Case", u"4", u"Case", 2));
    }

    // An item of the parent record type `parent` described to `set`, then the set loaded.
    void DescribeAndLoad(ILSKIVOFieldSetInfo* set, const char16_t* parent, bool isNew = true) {
        TestPropertyMap* item = NewItem();
        // Only exactly 1 marks the item as new.
        item->SetNum(u"Quellix.BrandNewMessage", isNew ? 1 : 0);
        item->SetStr(u"0x001a001f", u"IPM.Document.Word");
        if (parent != nullptr) {
            item->SetStr(u"KIVO.RecordType", parent);
        }
        _bstr_t uri;
        // The returned uri is not checked; what matters is that the set records the item's flags
        // and parent before Load.
        ASSERT_EQ(set->raw_getMessageContentType(item, uri.GetAddress()), S_OK);
        ASSERT_EQ(Load(set), S_OK);
    }

    // The choices of the record-type field's info.
    static Names RecordTypeChoices(ILSKIVOFieldSetInfo* set) {
        const ILSKIVOFieldInfoPtr field = set->getFieldInfo(_bstr_t(u"HPRM-RecordRecordType"));
        Names choices;
        for (LONG i = 0; i < field->get_ChoiceCount(); ++i) {
            choices.emplace_back(CStdStr(field->get_ChoiceAt(i)));
        }
        return choices;
    }

    int Count(const char* fragment) const {
        int found = 0;
        for (const auto& line : log_.Lines()) {
            found += line.text.find(fragment) != std::string::npos ? 1 : 0;
        }
        return found;
    }
};

TEST_F(FieldSetInfoTest, IndexesOutsideTheListsAreRefused) {
    StoreTypes(Type(u"Doc", u"1") + Type(u"Memo", u"2"));
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    // Doc's form holds the title after the record-type field, which gives two visible fields.
    ASSERT_EQ(set->getVisibleFieldCount(), 2);
    const _bstr_t view(u"any");
    // Any view name gives the single default view, whose one column is RecordNumber.
    ASSERT_EQ(set->getViewFieldCount(view), 1);
    ASSERT_EQ(set->getNewDocContentTypesInOrderForFolderCount(), 2);
    EXPECT_EQ(CStdStr(set->getVisibleFieldName(1)), u"HPRM-RecordTitle");
    EXPECT_EQ(CStdStr(set->getAllFieldName(0)), u"HPRM-RecordRecordType");
    EXPECT_EQ(CStdStr(set->getViewFieldName(view, 0)), u"HPRM-RecordNumber");

    // 2 is one past the end of each two-item list; the view list has one item, so its out-of-range
    // probes are 1 and -1.
    for (const LONG index : {2, -1}) {
        SCOPED_TRACE(index);
        _bstr_t name;
        _bstr_t uri;
        EXPECT_EQ(set->raw_getVisibleFieldName(index, name.GetAddress()), E_INVALIDARG);
        EXPECT_EQ(set->raw_getAllFieldName(index, name.GetAddress()), E_INVALIDARG);
        EXPECT_EQ(set->raw_getNewDocContentTypesInOrderForFolderInfo(index, name.GetAddress(),
                                                                     uri.GetAddress()),
                  E_INVALIDARG);
        EXPECT_EQ(set->raw_getViewFieldName(view, index == 2 ? 1 : -1, name.GetAddress()),
                  E_INVALIDARG);
        // A refused call leaves the out name empty.
        EXPECT_EQ(name.length(), 0u);
    }
    // Each refused content-type info call logs once, so the two probes give exactly two lines.
    EXPECT_EQ(Count("CKIVOHPRMFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderInfo"
                    "Unexpected return: 80070057"),
              2);
    EXPECT_TRUE(log_.Contains("invalid field index:1"));
    EXPECT_TRUE(log_.Contains("invalid field index:-1"));

    // The views' further lists are empty.
    LONG count = 7;
    EXPECT_EQ(set->raw_getViewExtraACount(view, &count), S_OK);
    EXPECT_EQ(count, 0);
    // The third extra list returns E_NOTIMPL even with null pointers, while the other accessors
    // give E_POINTER for null out arguments.
    EXPECT_EQ(set->raw_getViewExtraC(view, 0, nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(FieldSetInfoTest, NullOutArgumentsAreRefused) {
    StoreTypes(Type(u"Doc", u"1") + Type(u"Box", u"3", u"Box"));
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    TestPropertyMap* item = NewItem();
    _bstr_t text;
    // Every accessor is called with a null out pointer; the index in the failure message names the
    // call that did not return E_POINTER.
    const std::function<HRESULT()> calls[] = {
        [&] { return set->raw_getShowPropertyPages(nullptr); },
        [&] { return set->raw_getFieldInfo(_bstr_t(u"HPRM-RecordTitle"), nullptr); },
        [&] { return set->raw_getDefaultContentTypeForFolder(nullptr); },
        [&] { return set->raw_getDefaultContentTypeIdNameForFolder(text.GetAddress(), nullptr); },
        [&] { return set->raw_getDefaultContentTypeForFolderMessage(item, nullptr); },
        [&] { return set->raw_getMessageContentType(item, nullptr); },
        [&] { return set->raw_getNewDocContentTypesInOrderForFolderCount(nullptr); },
        [&] { return set->raw_getNewDocContentTypesInOrderForFolderInfo(0, nullptr, nullptr); },
        [&] { return set->raw_getVisibleFieldCount(nullptr); },
        [&] { return set->raw_getVisibleFieldName(0, nullptr); },
        [&] { return set->raw_getAllFieldCount(nullptr); },
        [&] { return set->raw_getAllFieldName(0, nullptr); },
        [&] { return set->raw_getDefaultViewName(nullptr); },
        [&] { return set->raw_getViewCount(nullptr); },
        [&] { return set->raw_getViewName(0, nullptr); },
        [&] { return set->raw_getViewFieldCount(nullptr, nullptr); },
        [&] { return set->raw_getViewFieldName(nullptr, 0, nullptr); },
        [&] { return set->raw_getViewExtraACount(nullptr, nullptr); },
        [&] { return set->raw_getViewExtraBCount(nullptr, nullptr); },
        [&] { return set->raw_getViewExtraCCount(nullptr, nullptr); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_EQ(calls[i](), E_POINTER) << "call " << i;
    }
}

TEST_F(FieldSetInfoTest, FieldInfoByExactNameWithTheRecordTypesOnOffer) {
    StoreLevelledTypes();
    const ILSKIVOFieldSetInfoPtr fresh = NewFieldSet();
    DescribeAndLoad(fresh, u"12");
    // untouched points at itself, so any write by the refused call would be visible afterwards.
    ILSKIVOFieldInfo* untouched = reinterpret_cast<ILSKIVOFieldInfo*>(&untouched);
    // Lookup is by exact name, so the lowercase name is refused.
    EXPECT_EQ(fresh->raw_getFieldInfo(_bstr_t(u"hprm-recordtitle"), &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, reinterpret_cast<ILSKIVOFieldInfo*>(&untouched));
    const ILSKIVOFieldInfoPtr number = fresh->getFieldInfo(_bstr_t(u"HPRM-RecordNumber"));
    EXPECT_EQ(CStdStr(number->get_InternalName()), u"RecordNumber") << "a column, not shown";
    // Two locks are held: one by the set and one by the field info it handed out.
    EXPECT_EQ(TheModule.GetLockCount(), 2) << "the field info keeps the module too";

    // A new item's record-type field offers what the level filter lets through, an existing
    // item's every record type of its kind.
    EXPECT_EQ(RecordTypeChoices(fresh), (Names{u"Doc", u"Level1"}));
    const ILSKIVOFieldSetInfoPtr existing = NewFieldSet();
    DescribeAndLoad(existing, u"12", false);
    // An existing item is offered every document type, whatever its parent's level; folder types
    // are left out.
    EXPECT_EQ(RecordTypeChoices(existing),
              (Names{u"Doc", u"Level1", u"Level2", u"Level3", u"Level3Inclusive", u"Level4"}));
}

TEST_F(FieldSetInfoTest, TheItemsRecordTypeAndFlags) {
    StoreLevelledTypes();
    const struct {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> texts;
        const char16_t* uri;
    } cases[] = {
        {"the uri property",
         {{u"HPRM-RecordRecordTypeKIVOUri", u"11"},
          {u"KIVO.AddFolderRecordType", u"12"},
          {u"ows-ContentTypeId", u"13"}},
         u"11"},
        {"a new folder's record type",
         {{u"KIVO.AddFolderRecordType", u"12"}, {u"ows-ContentTypeId", u"13"}},
         u"12"},
        {"the content type id", {{u"ows-ContentTypeId", u"13"}}, u"13"},
        {"none", {}, u""},
    };
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPropertyMap* item = NewItem();
        for (const auto& [name, value] : c.texts) {
            item->SetStr(name, value);
        }
        EXPECT_EQ(CStdStr(set->getMessageContentType(item)), c.uri);
    }
    _bstr_t uri;
    EXPECT_EQ(set->raw_getMessageContentType(nullptr, uri.GetAddress()), E_POINTER);
    EXPECT_TRUE(log_.Contains("pMessage cannot be NULL"));

    // The item flags: new only for exactly 1, a folder, the parent's record type.
    TestPropertyMap* item = NewItem();
    // 2 is not 1, so the item counts as existing.
    item->SetNum(u"Quellix.BrandNewMessage", 2);
    item->SetBool(u"KIVO.IsFolderPropMap", 1);
    // The parent is Box, uri 3, a folder type at level 3.
    item->SetStr(u"KIVO.RecordType", u"3");
    set->getMessageContentType(item);
    ASSERT_EQ(Load(set), S_OK);
    // In folder mode, Case at level 2 is below the parent; Box at level 3 is not.
    EXPECT_EQ(Offered(set), Names{u"Case"}) << "folder types below the parent's level 3";
    EXPECT_EQ(RecordTypeChoices(set), (Names{u"Box", u"Case"})) << "an existing item's";
}

TEST_F(FieldSetInfoTest, TheParentsLevelLimitsWhatIsOffered) {
    StoreLevelledTypes();
    const struct {
        const char16_t* parent;  // null: none
        Names offered;
        const char* line;  // the error line, or null
    } cases[] = {
        {u"13", {u"Doc", u"Level1", u"Level2", u"Level3Inclusive"}, nullptr},
        {u"11", {u"Doc"}, nullptr},
        {nullptr,
         {u"Doc", u"Level1", u"Level2", u"Level3", u"Level3Inclusive", u"Level4"},
         nullptr},
        {u"-1", {u"Doc", u"Level1", u"Level2", u"Level3", u"Level3Inclusive", u"Level4"}, nullptr},
        {u"99",
         {u"Doc", u"Level1", u"Level2", u"Level3", u"Level3Inclusive", u"Level4"},
         "record type not found recordTypeUri:99"},
        {u"13x",
         {u"Doc", u"Level1", u"Level2", u"Level3", u"Level3Inclusive", u"Level4"},
         "record type not found recordTypeUri:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent == nullptr ? std::string("none") : WideToAnsi(c.parent));
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        DescribeAndLoad(set, c.parent);
        EXPECT_EQ(Offered(set), c.offered);
        if (c.line != nullptr) {
            EXPECT_TRUE(log_.Contains(c.line));
        }
    }
    EXPECT_FALSE(log_.Contains("record type not found recordTypeUri:-1"));

    // A blank record type is refused; the folder map of a load sets the parent too.
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    TestPropertyMap* blank = NewItem();
    // A parent of spaces is refused both by the content-type call and by a load that takes it as
    // the folder map.
    blank->SetStr(u"KIVO.RecordType", u"  ");
    _bstr_t uri;
    EXPECT_EQ(set->raw_getMessageContentType(blank, uri.GetAddress()), E_INVALIDARG);
    EXPECT_EQ(set->raw_initializeFromReposWithAllFields(repository_, blank), E_INVALIDARG);
    TestPropertyMap* folder = NewItem();
    folder->SetStr(u"KIVO.RecordType", u"12");
    // The folder map given to a load sets the parent as well: 12 is Level2, so Doc and Level1
    // remain.
    ASSERT_EQ(set->raw_initializeFromReposWithAllFields(repository_, folder), S_OK);
    EXPECT_EQ(Offered(set), (Names{u"Doc", u"Level1"}));
}

TEST_F(FieldSetInfoTest, TheLevelFilterCanBeSwitchedOff) {
    WriteSettings({"\"HPRMSync.filterOnContainerLevel\"=dword:00000000"});
    StoreLevelledTypes();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    // With the filter off, parent Level1 limits nothing.
    DescribeAndLoad(set, u"11");
    EXPECT_EQ(Offered(set),
              (Names{u"Doc", u"Level1", u"Level2", u"Level3", u"Level3Inclusive", u"Level4"}));
}

TEST_F(FieldSetInfoTest, FolderDefaultsAndTheirFailure) {
    StoreLevelledTypes();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    DescribeAndLoad(set, u"13");
    // Below parent Level3, Case at uri 4 is the only folder type, since Box at level 3 is not
    // below it.
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolder()), u"4")
        << "Box is at the parent's level";
    _bstr_t name;
    _bstr_t uri;
    ASSERT_EQ(set->raw_getDefaultContentTypeIdNameForFolder(name.GetAddress(), uri.GetAddress()),
              S_OK);
    EXPECT_EQ(CStdStr(name), u"Case");
    EXPECT_EQ(CStdStr(uri), u"4");
    // Asking for the folder default switched the set into folder mode.
    EXPECT_EQ(Offered(set), Names{u"Case"}) << "the set is in folder mode now";

    // With no folder types in the catalogue there is no folder default.
    StoreTypes(Type(u"Doc", u"1"));
    const ILSKIVOFieldSetInfoPtr documents = NewFieldSet();
    ASSERT_EQ(Load(documents), S_OK);
    EXPECT_EQ(documents->raw_getDefaultContentTypeForFolder(uri.GetAddress()), kNoRecordType);
    EXPECT_TRUE(log_.Contains("No folder record types available"));
    // An unloaded set has no record types at all, so the message default fails the same way and
    // the count is 0.
    const ILSKIVOFieldSetInfoPtr unloaded = NewFieldSet();
    EXPECT_EQ(unloaded->raw_getDefaultContentTypeForFolderMessage(nullptr, uri.GetAddress()),
              kNoRecordType);
    EXPECT_TRUE(log_.Contains("No record types available IgnoreFolderTypes:1"));
    EXPECT_EQ(unloaded->getNewDocContentTypesInOrderForFolderCount(), 0);
}

TEST_F(FieldSetInfoTest, TheConfiguredFolderRecordTypeInAnyCase) {
    // The configured names are matched ignoring case, and case comes first in the list, so Case is
    // chosen although Box comes earlier in the catalogue.
    WriteSettings({"\"HPRMSync.DirRecordType\"=\"case,Box\""});
    StoreLevelledTypes();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolder()), u"4") << "not the first folder type";
}

TEST_F(FieldSetInfoTest, AConfiguredDocumentTypeIsNoFolderDefault) {
    // Doc is a document type, so naming it gives no folder default.
    WriteSettings({"\"HPRMSync.DirRecordType\"=\"Doc\""});
    StoreLevelledTypes();
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    _bstr_t uri;
    EXPECT_EQ(set->raw_getDefaultContentTypeForFolder(uri.GetAddress()), kNoRecordType);
}

TEST_F(FieldSetInfoTest, EmailDefaults) {
    // "level2" matches Level2 ignoring case. E-mails get it; other items and a null map get the
    // first type, Doc.
    WriteSettings({"\"HPRMSync.EmailRecordType\"=\"level2\""});
    StoreLevelledTypes();
    TestPropertyMap* email = NewItem();
    email->SetStr(u"0x001a001f", u"IPM.Note");
    TestPropertyMap* document = NewItem();
    document->SetStr(u"0x001a001f", u"IPM.Document.Word");

    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    ASSERT_EQ(Load(set), S_OK);
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolderMessage(email)), u"12");
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolderMessage(document)), u"1");
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolderMessage(nullptr)), u"1");

    // Below a parent of level 2 the configured type is not on offer: the first one is taken;
    // in folder mode the first folder type.
    TestPropertyMap* folder = NewItem();
    folder->SetStr(u"KIVO.RecordType", u"12");
    // Below parent Level2, Level2 itself is not offered, so e-mails fall back to the first type,
    // Doc.
    ASSERT_EQ(set->raw_initializeFromReposWithAllFields(repository_, folder), S_OK);
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolderMessage(email)), u"1");
    folder->SetStr(u"KIVO.RecordType", u"13");
    ASSERT_EQ(set->raw_initializeFromReposWithAllFields(repository_, folder), S_OK);
    // Asking for the folder default switches to folder mode, after which the e-mail default is the
    // first folder type, Case at uri 4.
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolder()), u"4");
    EXPECT_EQ(CStdStr(set->getDefaultContentTypeForFolderMessage(email)), u"4");
}

TEST_F(FieldSetInfoTest, ApplyingARecordTypeWritesItsNameAndUri) {
    StoreTypes(Type(u"Doc", u"1") + Type(u"Memo", u"2") + Type(u"Box", u"3", u"Box"));
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    TestPropertyMap* item = NewItem();
    // Before a load nothing is on offer, so every uri is refused.
    EXPECT_EQ(set->raw_applyContentTypeToMessage(item, _bstr_t(u"2")), E_INVALIDARG)
        << "nothing on offer before a load";
    EXPECT_TRUE(log_.Contains("Tried to apply record type:2 did not find in our list."));

    ASSERT_EQ(Load(set), S_OK);
    ASSERT_EQ(set->raw_applyContentTypeToMessage(item, _bstr_t(u"2")), S_OK);
    EXPECT_EQ(item->Str(u"HPRM-RecordRecordType"), u"Memo");
    EXPECT_EQ(item->Str(u"HPRM-RecordRecordTypeKIVOUri"), u"2");
    // Both written fields are recorded in ChangedFields, each as a newline, the field name, a tab,
    // its internal name, a tab, 1 and a newline.
    EXPECT_EQ(item->Str(u"Quellix.ChangedFields"),
              u"\nHPRM-RecordRecordType\tRecordRecordType\t1\n"
              u"\nHPRM-RecordRecordTypeKIVOUri\tHPRM-RecordRecordTypeKIVOUri\t1\n");
    // Box is a folder type and the set is not in folder mode, so uri 3 is refused.
    EXPECT_EQ(set->raw_applyContentTypeToMessage(item, _bstr_t(u"3")), E_INVALIDARG)
        << "a folder type outside folder mode";
    EXPECT_EQ(set->raw_applyContentTypeToMessage(nullptr, _bstr_t(u"1")), E_INVALIDARG);

    // Without the record-type field nothing can be applied.
    repository_->SetStr(u"CTInfo", CatalogueText(u"", Type(u"Doc", u"1")));
    ASSERT_EQ(Load(set), S_OK);
    EXPECT_EQ(set->raw_applyContentTypeToMessage(item, _bstr_t(u"1")), E_INVALIDARG);
}

TEST_F(FieldSetInfoTest, LoadingForAContentTypeId) {
    StoreTypes(Type(u"Doc", u"1") + Type(u"Memo", u"2"));
    repository_->SetStr(
        u"CT-2", FormDocument(u"{\"Pages\": [{\"PageItems\": [{\"Name\": \"RecordNumber\"}]}]}"));
    const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
    // The visible number comes from CT-2, so the record type loaded is the one the text "2" names.
    ASSERT_EQ(set->raw_initializeFromContentTypeId(repository_, _bstr_t(u"1"), _bstr_t(u"2"),
                                                   _bstr_t(u"")),
              S_OK);
    EXPECT_EQ(VisibleFields(set), (Names{u"HPRM-RecordRecordType", u"HPRM-RecordNumber"}));

    // Another repository type is refused; the log shows a _com_error caught at the interface.
    repository_->SetStr(u"Quellix.RepositoryType", u"Other");
    EXPECT_EQ(set->raw_initializeFromContentTypeId(repository_, _bstr_t(u""), _bstr_t(u"1"),
                                                   _bstr_t(u"")),
              E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Repository is not a HPRM repository: Other"));
    EXPECT_TRUE(
        log_.Contains("CKIVOHPRMFieldSetInfo::raw_initializeFromContentTypeId: Caught "
                      "_com_error at interface"));
}

}  // namespace
