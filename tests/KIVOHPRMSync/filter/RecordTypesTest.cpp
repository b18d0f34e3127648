/*
 * Tests how the HPRM sync filter builds, stores and reads back its record-type catalogue: the XML
 * metadata made from the service's record types, field definitions and property definitions. Each
 * test seeds the service model held by `service_`, sets registry values with WriteSettings and
 * calls the filter through the fixture's helpers. It then checks the catalogue text, the per-type
 * documents, the requests the service saw, and what was written to a TestPropertyMap. Build goes
 * through GetCTInfo; RecordTypes goes through GetRecordTypes, which reads the catalogue stored in
 * `map_` or builds one from the server.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakePropertyDefinition;
using testsupport::MapOp;
using testsupport::TestHprmFilter;
using testsupport::TestPropertyMap;
using PerTypeDocuments = KIVOHPRMSyncFilterImpl::PerTypeDocuments;

// {"Pages": [{"PageItems": [{"Name": "RecordTitle"}]}]}
Json::Value SampleForm() {
    // The same value becomes the Folder type's form and, serialized again with default
    // StreamWriterBuilder settings, the expected form text in the first test.
    Json::Value item(Json::objectValue);
    item["Name"] = "RecordTitle";
    Json::Value page(Json::objectValue);
    page["PageItems"].append(item);
    Json::Value form(Json::objectValue);
    form["Pages"].append(page);
    return form;
}

// Expected texts are written as narrow strings and converted through CStdStr, so they compare with
// the filter's CStdStr results.
std::u16string U16(const std::string& text) {
    return std::u16string(CStdStr(text));
}

// Members used without a declaration here, such as service_, informer_, log_, Filter(),
// WriteSettings and RequestsTo, come from the HprmFilterTest base.
class RecordTypesTest : public testsupport::HprmFilterTest {
protected:
    // Two record types, a field definition and two property definitions; the uris for the
    // expected texts.
    void SeedCatalogue() {
        // The model hands out a uri for each added record type; the tests turn them to text so
        // they can be spliced into the expected XML.
        auto model = service_.Model();
        // Document keeps the defaults, which the first test expects as UsualBehaviour "Document",
        // ContainerLevel 0 and not inclusive.
        document_ = std::to_string(model->AddRecordType({.name = "Document"}).uri);
        folder_ = std::to_string(model
                                     ->AddRecordType({.name = "Folder",
                                                      .containerLevel = 1,
                                                      .containerLevelInclusive = true,
                                                      .usualBehaviour = "Folder",
                                                      .dataEntryForm = SampleForm()})
                                     .uri);
        // The usedBy order, Folder then Document, is the order of the uris in the field's marker,
        // not the catalogue's order of record types.
        model->AddFieldDefinition({.name = "Client Code", .usedBy = "Folder,Document"});
        // RecordTitle is not a field, so it gets a Property element with its length and read-only
        // flag. ClientCode is a field whose caption matches the field definition's name, which is
        // how it gets the record-type uris.
        model->propertyDefinitions = {
            {.id = "RecordTitle",
             .caption = "Title",
             .isAField = "false",
             .length = 254,
             .readOnly = false},
            {.id = "ClientCode", .caption = "Client Code", .isAField = "true"},
        };
    }

    // The per-type documents come back in `documents`, keyed "CT-" plus the record type's uri.
    CStdStr Build(ILSPropertyMap* map, PerTypeDocuments& documents) {
        return TestHprmFilter::GetCTInfo(Filter()._serviceUrl, map, informer_, documents);
    }
    // With no map, nothing is read from or written to a store, so each call builds the catalogue
    // from the server.
    CStdStr Build(ILSPropertyMap* map = nullptr) {
        PerTypeDocuments documents;
        return Build(map, documents);
    }

    // Always reads through `map_`; `containersOnly` selects the filtered list.
    RecordTypeEntries RecordTypes(bool containersOnly) {
        return Filter().GetRecordTypes(Filter()._serviceUrl, map_, containersOnly, informer_);
    }

    static IXMLDOMDocument2Ptr Parse(const CStdStr& text) {
        // An empty document from LoadXml, then filled by loadXML; text that is not well formed
        // fails the test.
        IXMLDOMDocument2Ptr document = CLSBaseWS::LoadXml(CStdStr());
        EXPECT_EQ(document->loadXML(text.c_str()), VARIANT_TRUE);
        return document;
    }
    // The texts of the nodes `query` selects, joined by "|".
    static std::u16string Texts(IXMLDOMDocument2* document, const char16_t* query) {
        // Node texts are joined with "|" and no leading separator, so names A, B and C give
        // "A|B|C" and an empty selection gives an empty string.
        std::u16string texts;
        const IXMLDOMNodeListPtr nodes = document->selectNodes(query);
        // nextNode returns null after the last node, which ends the loop.
        while (const IXMLDOMNodePtr node = nodes->nextNode()) {
            texts += (texts.empty() ? u"" : u"|") + std::u16string(CStdStr(node->get_text()));
        }
        return texts;
    }

    std::string document_;
    std::string folder_;
    // Declared before mapHolder_ so it is created first; the holder takes it without AddRef and
    // releases it when the fixture goes.
    TestPropertyMap* map_ = TestPropertyMap::Create();
    ILSPropertyMapPtr mapHolder_{map_, false};
};

TEST_F(RecordTypesTest, ARebuildWritesTheCatalogueInItsShape) {
    SeedCatalogue();
    PerTypeDocuments documents;
    // Built without a store, so the per-type documents arrive only through `documents`.
    const CStdStr catalogue = Build(nullptr, documents);
    // Property descriptions keep the server's definition order and record types the server's
    // order. Both definitions get PFFormat String; only the non-field has a Property element and
    // only the field has a KIVORecordType marker. Container flags are written as 0 or 1.
    EXPECT_EQ(catalogue,
              U16("<metadata version=\"2\"><PropertyDescriptions>"
                  "<PropertyOrFieldDef><Caption>Title</Caption><Id>RecordTitle</Id>"
                  "<IsAField>false</IsAField><PFFormat>String</PFFormat>"
                  "<Property><Length>254</Length><IsReadOnly>false</IsReadOnly></Property>"
                  "</PropertyOrFieldDef>"
                  "<PropertyOrFieldDef><Caption>Client Code</Caption><Id>ClientCode</Id>"
                  "<IsAField>true</IsAField><PFFormat>String</PFFormat>"
                  "<KIVORecordType><uri>" +
                  folder_ + "</uri><uri>" + document_ +
                  "</uri></KIVORecordType></PropertyOrFieldDef>"
                  "</PropertyDescriptions><RecordTypes>"
                  "<RecordType Name=\"Document\" Uri=\"" +
                  document_ +
                  "\" UsualBehaviour=\"Document\" ContainerLevel=\"0\" "
                  "ContainerLevelInclusive=\"0\"/>"
                  "<RecordType Name=\"Folder\" Uri=\"" +
                  folder_ +
                  "\" UsualBehaviour=\"Folder\" ContainerLevel=\"1\" "
                  "ContainerLevelInclusive=\"1\"/>"
                  "</RecordTypes></metadata>"));

    // Each record type's own document: the attributes and its form, "null" without one.
    ASSERT_EQ(documents.size(), 2u);
    // Two documents, one per record type, under "CT-<uri>".
    const CStdStr folderDocument = documents[CStdStr("CT-" + folder_)];
    // Only the opening tag is compared, up to the first '>', because the form follows it; the
    // per-type documents carry version 1 and the catalogue version 2.
    EXPECT_EQ(folderDocument.substr(0, folderDocument.find(u'>') + 1),
              U16("<RecordType version=\"1\" Name=\"Folder\" Uri=\"" + folder_ +
                  "\" UsualBehaviour=\"Folder\" ContainerLevel=\"1\" "
                  "ContainerLevelInclusive=\"1\">"));
    const IXMLDOMDocument2Ptr parsed = Parse(folderDocument);
    // The texts of all child elements equal the serialized form, so the Folder document has a
    // single child element holding the form's JSON.
    EXPECT_EQ(Texts(parsed, u"/RecordType/*"),
              U16(Json::writeString(Json::StreamWriterBuilder(), SampleForm())));
    // The tab indentation of the styled JSON writer survives in the stored text.
    EXPECT_NE(Texts(parsed, u"/RecordType/DataEntryFormDefinition").find(u"\t\"Pages\" : "),
              std::u16string::npos);
    // A record type without a form stores the JSON null value's text.
    EXPECT_EQ(
        Texts(Parse(documents[CStdStr("CT-" + document_)]), u"/RecordType/DataEntryFormDefinition"),
        u"null");
}

TEST_F(RecordTypesTest, TheRequestsOfARebuildArePagedAndFormed) {
    // With a page size of 2, three items take two requests: the first with start 1 and the second
    // with start 3, the start moving on by the page size.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000002"});
    {
        auto model = service_.Model();
        // Each record type is used by a field definition of the same name.
        for (const char* name : {"A", "B", "C"}) {
            model->AddRecordType({.name = name});
            model->AddFieldDefinition({.name = name, .usedBy = name});
        }
    }
    const IXMLDOMDocument2Ptr catalogue = Parse(Build());
    // All three pages' record types reach the catalogue in the order they were read.
    EXPECT_EQ(Texts(catalogue, u"//RecordType/@Name"), u"A|B|C");

    const auto types = RequestsTo("SearchRecordTypes");
    ASSERT_EQ(types.size(), 2u);
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].Query("q"), "active");
        EXPECT_EQ(types[i].Query("properties"),
                  "RecordTypeUsualBehaviour,RecordTypeName,RecordTypeLevel,"
                  "RecordTypeContainerRule,RecordTypeContentsRule,DataEntryFormDefinition");
        EXPECT_EQ(types[i].Query("format"), "json");
        EXPECT_EQ(types[i].Query("pageSize"), "2");
        // Starts are 1-based: the first page starts at 1, the next at 1 + 2.
        EXPECT_EQ(types[i].Query("start"), i == 0 ? "1" : "3");
        EXPECT_EQ(types[i].Header("Accept"), "application/json");
    }
    // Field definitions are paged the same way but not asked for as JSON, and the GET sends no
    // Content-Type.
    const auto fields = RequestsTo("SearchFieldDefinitions");
    ASSERT_EQ(fields.size(), 2u);
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].method, "GET");
        EXPECT_EQ(fields[i].Query("q"), "all");
        EXPECT_EQ(fields[i].Query("properties"),
                  "FieldDefinitionName,FieldDefinitionIsUsedByRecordTypes");
        EXPECT_EQ(fields[i].Query("start"), i == 0 ? "1" : "3");
        EXPECT_NE(fields[i].Header("Accept"), "application/json");
        EXPECT_EQ(fields[i].Header("Content-Type"), "");
    }
    // Property definitions come in one unpaged XML request.
    const auto definitions = RequestsTo("ReadPropertyDefinitions");
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions[0].method, "GET");
    EXPECT_EQ(definitions[0].Query("TrimType"), "Record");
    EXPECT_EQ(definitions[0].Query("Get"), "All");
    EXPECT_EQ(definitions[0].Query("format"), "xml");
    // 2 record-type pages + 2 field pages + 1 definitions request; no other calls are made.
    EXPECT_EQ(service_.Requests().size(), 5u);
}

TEST_F(RecordTypesTest, TheConfiguredQuerySelectsTheRecordTypes) {
    // The configured query replaces the "active" that the paging test sees by default.
    WriteSettings({"\"HPRMSync.RecordTypeQuery\"=\"all\""});
    // With nothing in the model, one record-type request is all that is made.
    Build();
    const auto types = RequestsTo("SearchRecordTypes");
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].Query("q"), "all");
}

TEST_F(RecordTypesTest, FieldsAreMarkedWithTheRecordTypesThatUseThem) {
    SeedCatalogue();
    {
        auto model = service_.Model();
        // Names are trimmed of spaces and tabs. The empty entry and the unknown "Nope" add no uri,
        // leaving Folder then Document.
        model->AddFieldDefinition({.name = "Spaced", .usedBy = " Folder ,,Nope,\tDocument "});
        // All but Spaced share the caption "Client Code", so they match that field. The cases vary
        // the flag's case and its presence, and drop or change the caption.
        model->propertyDefinitions = {
            {.id = "Capitals", .caption = "Client Code", .isAField = "TRUE"},
            {.id = "NotAField", .caption = "Client Code", .isAField = "false"},
            {.id = "NoFlag", .caption = "Client Code"},
            {.id = "NoCaption", .isAField = "true"},
            {.id = "UnknownCaption", .caption = "Nobody uses me", .isAField = "true"},
            {.id = "Spaced", .caption = "Spaced", .isAField = "true"},
        };
    }
    const IXMLDOMDocument2Ptr catalogue = Parse(Build());
    const std::u16string both = U16(folder_ + "|" + document_);
    // "TRUE" counts as a field; "false" or no flag means no marker at all. A field with no caption
    // or an unmatched caption still gets a marker, only without uris.
    const struct {
        const char16_t* id;
        int markers;
        std::u16string uris;
    } cases[] = {
        {u"Capitals", 1, both}, {u"NotAField", 0, u""},      {u"NoFlag", 0, u""},
        {u"NoCaption", 1, u""}, {u"UnknownCaption", 1, u""}, {u"Spaced", 1, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.id));
        // Each definition is found by its Id text.
        const CStdStr definition = u"//PropertyOrFieldDef[Id='" + CStdStr(c.id) + u"']";
        EXPECT_EQ(catalogue->selectNodes((definition + u"/KIVORecordType").c_str())->get_length(),
                  c.markers);
        EXPECT_EQ(Texts(catalogue, (definition + u"/KIVORecordType/uri").c_str()), c.uris);
        // The marker must be the definition's last child element.
        EXPECT_EQ(catalogue->selectNodes((definition + u"/*[last()][self::KIVORecordType]").c_str())
                      ->get_length(),
                  c.markers)
            << "the marker comes last";
    }
}

TEST_F(RecordTypesTest, RecordTypesOfOneNameBothAppearAndTheLaterOneIsUsed) {
    std::string first;
    std::string second;
    {
        auto model = service_.Model();
        // Two record types share the name Folder but get distinct uris.
        first = std::to_string(model->AddRecordType({.name = "Folder"}).uri);
        second = std::to_string(model->AddRecordType({.name = "Folder"}).uri);
        model->AddFieldDefinition({.name = "Code", .usedBy = "Folder"});
        model->propertyDefinitions = {{.id = "Code", .caption = "Code", .isAField = "true"}};
        // A rule that differs from "ByLevelInclusive" in case only is not inclusive.
        model->recordTypes.at(std::stoll(second)).properties["RecordTypeContainerRule"]["Value"] =
            "bylevelinclusive";
    }
    const IXMLDOMDocument2Ptr catalogue = Parse(Build());
    // Both duplicates appear in the catalogue, in the order they were added.
    EXPECT_EQ(Texts(catalogue, u"//RecordType/@Uri"), U16(first + "|" + second));
    // The field's "Folder" resolves to the later record type only.
    EXPECT_EQ(Texts(catalogue, u"//KIVORecordType/uri"), U16(second));
    // The first Folder has the default rule and the second a rule that differs in case only, so
    // neither is inclusive.
    EXPECT_EQ(Texts(catalogue, u"//RecordType/@ContainerLevelInclusive"), u"0|0");
}

TEST_F(RecordTypesTest, AStoredCatalogueOfTheConfiguredVersionIsReturnedWithoutRequests) {
    // With no CTInfoVer stored and no version configured, the stored text counts as current.
    map_->SetStr(u"CTInfo", u"<stored/>");
    PerTypeDocuments documents;
    EXPECT_EQ(Build(map_, documents), u"<stored/>");
    EXPECT_TRUE(service_.Requests().empty());
    // Returning the stored text yields no per-type documents.
    EXPECT_TRUE(documents.empty());

    // With the default version an empty store is built from the server and nothing written.
    TestPropertyMap* empty = TestPropertyMap::Create();
    // A store with no catalogue at all.
    ILSPropertyMapPtr emptyHolder(empty, false);
    SeedCatalogue();
    // Three requests: one page each of record types, field definitions and property definitions.
    Build(empty, documents);
    EXPECT_EQ(documents.size(), 2u);
    EXPECT_EQ(service_.Requests().size(), 3u);
    // With the default version, every call on the store is a read.
    for (const std::string& call : empty->Calls()) {
        EXPECT_EQ(call.rfind("get_", 0), 0u) << call;
    }
    // Without a map every call builds.
    Build();
    Build();
    EXPECT_EQ(service_.Requests().size(), 9u);
}

TEST_F(RecordTypesTest, AnotherVersionRebuildsAndStoresEverything) {
    // The configured version 2 differs from the stored 1, so the stored catalogue is replaced.
    WriteSettings({"\"HPRMSync.CtInfoFromServerVer\"=dword:00000002"});
    SeedCatalogue();
    map_->SetStr(u"CTInfo", u"<old/>");
    map_->SetNum(u"CTInfoVer", 1);
    PerTypeDocuments documents;
    const CStdStr catalogue = Build(map_, documents);
    EXPECT_EQ(map_->Str(u"CTInfo"), catalogue);
    EXPECT_EQ(map_->Num(u"CTInfoVer"), 2);
    // Each per-type document is stored under its own "CT-<uri>" name.
    for (const auto& [name, text] : documents) {
        EXPECT_EQ(map_->Str(name.c_str()), text);
    }
    std::vector<std::string> puts;
    // The written values are cut off at '=' so only the operation and the name are compared.
    for (const std::string& call : map_->Calls()) {
        if (call.rfind("put_", 0) == 0) {
            puts.push_back(call.substr(0, call.find('=')));
        }
    }
    // Per-type documents are written first, then the catalogue, then the version last, so a failed
    // catalogue write leaves the old version (next test).
    EXPECT_EQ(puts,
              (std::vector<std::string>{"put_ItemStr CT-" + document_, "put_ItemStr CT-" + folder_,
                                        "put_ItemStr CTInfo", "put_ItemNum CTInfoVer"}));

    // A store without a catalogue gets the catalogue and the version; the per-type documents
    // reach the repository through the main folder.
    TestPropertyMap* empty = TestPropertyMap::Create();
    ILSPropertyMapPtr emptyHolder(empty, false);
    // The `documents` map from the first build is reused; the store starts empty.
    Build(empty, documents);
    EXPECT_TRUE(empty->Str(u"CTInfo"));
    EXPECT_EQ(empty->Num(u"CTInfoVer"), 2);
    // No per-type document is put into a store that had no catalogue.
    EXPECT_FALSE(empty->Has(CStdStr("CT-" + folder_).c_str()));

    // Built for this version, it is now read back.
    service_.ClearRequests();
    // Stored at version 2, the catalogue now matches the configuration and is returned with no
    // requests.
    EXPECT_EQ(Build(map_, documents), catalogue);
    EXPECT_TRUE(service_.Requests().empty());
}

// The version marks the stored catalogue: a catalogue that could not be written keeps its old
// version, so that the next call builds it again.
TEST_F(RecordTypesTest, AFailedCatalogueWriteLeavesTheOldVersion) {
    WriteSettings({"\"HPRMSync.CtInfoFromServerVer\"=dword:00000002"});
    SeedCatalogue();
    map_->SetStr(u"CTInfo", u"<old/>");
    map_->SetNum(u"CTInfoVer", 1);
    // Only the catalogue's write fails; the build itself still returns normally.
    map_->Fail(MapOp::PutItemStr, u"CTInfo", E_ACCESSDENIED);
    Build(map_);
    EXPECT_EQ(map_->Str(u"CTInfo"), u"<old/>");
    EXPECT_EQ(map_->Num(u"CTInfoVer"), 1);
    EXPECT_TRUE(log_.Contains("Failed to store the record-type catalogue"));

    service_.ClearRequests();
    // The old version still differs from the configured one, so the next call asks the server
    // again.
    Build(map_);
    EXPECT_FALSE(service_.Requests().empty()) << "built again";
}

TEST_F(RecordTypesTest, AFailedRebuildLeavesTheStoredCatalogue) {
    // A page size of 1 puts the two seeded record types on separate pages.
    WriteSettings({"\"HPRMSync.CtInfoFromServerVer\"=dword:00000002",
                   "\"HPRMSync.PageSize\"=dword:00000001"});
    SeedCatalogue();
    map_->SetStr(u"CTInfo", u"<old/>");
    map_->SetNum(u"CTInfoVer", 1);
    // The first page is answered as usual and the second request fails with status 500.
    service_.Fail("SearchRecordTypes", FakeFailure{});  // the first page as it is
    service_.Fail("SearchRecordTypes", FakeFailure{.status = 500});
    PerTypeDocuments documents;
    // The HTTP failure surfaces as a bare E_FAIL.
    EXPECT_EQ(ThrownBareHResult([&] { Build(map_, documents); }), E_FAIL);
    EXPECT_EQ(map_->Str(u"CTInfo"), u"<old/>");
    EXPECT_EQ(map_->Num(u"CTInfoVer"), 1);
    // Document's page was read before the failure and its per-type document was already written;
    // Folder's never was.
    EXPECT_TRUE(map_->Has(CStdStr("CT-" + document_).c_str())) << "pages already read";
    EXPECT_FALSE(map_->Has(CStdStr("CT-" + folder_).c_str()));

    // A 404 for property definitions also ends as E_FAIL with the old catalogue kept.
    service_.Fail("ReadPropertyDefinitions", FakeFailure{.status = 404});
    EXPECT_EQ(ThrownBareHResult([&] { Build(map_, documents); }), E_FAIL);
    EXPECT_EQ(map_->Str(u"CTInfo"), u"<old/>");

    service_.Fail("SearchFieldDefinitions", FakeFailure{.status = 500});
    // A 500 on field definitions comes out as an LSHttpError rather than a bare HRESULT.
    EXPECT_THROW(Build(map_, documents), LSHttpError);
    // A 200 reply that is HTML cannot be parsed; the log gets the body and the reader's error, and
    // the call fails with E_FAIL.
    service_.Fail("SearchFieldDefinitions",
                  FakeFailure{.status = 200, .body = "<html/>", .contentType = "text/html"});
    EXPECT_EQ(ThrownBareHResult([&] { Build(map_, documents); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("Failed to parse response"));
    EXPECT_TRUE(log_.Contains("Response:\n<html/>"));
    EXPECT_TRUE(log_.Contains("Reader error:\n"));
    EXPECT_EQ(map_->Str(u"CTInfo"), u"<old/>");
    EXPECT_EQ(map_->Num(u"CTInfoVer"), 1);
}

TEST_F(RecordTypesTest, APropertyDefinitionsReplyWithoutDefinitionsLeavesThemEmpty) {
    // A well-formed XML reply with no definitions in it.
    service_.Fail("ReadPropertyDefinitions",
                  FakeFailure{.status = 200, .body = "<Other/>", .contentType = "text/xml"});
    // With an empty model too, both sections are written as empty elements.
    EXPECT_EQ(Build(), u"<metadata version=\"2\"><PropertyDescriptions/><RecordTypes/></metadata>");
    EXPECT_TRUE(log_.Contains("No Properties or fields "));
}

// Stands in for the listing of the filter: it lists nothing, and the main folder has no
// browser address.
class StartPointFilter : public TestHprmFilter {
protected:
    // Lists nothing, so the start point can be set without item requests.
    HRESULT GetContents(ILSPropertyMap*, ContentMode) override { return S_OK; }
    HRESULT GetFolderUrl(const CStdStr&, CStdStr&, LONG) override { return S_OK; }
};

TEST_F(RecordTypesTest, TheStringStartPointRefreshesTheCatalogueForTheMainFolder) {
    SeedCatalogue();
    // Created with the COM wrapper and held by `filter` without AddRef, which releases it at the
    // end of the test.
    auto* object = testsupport::HprmObjectOf<StartPointFilter>::Create();
    ILSSyncFilter2Ptr filter(object, false);
    object->put_pShutdownInformer(informer_);
    object->_serviceUrl = Filter()._serviceUrl;
    // StartSync takes `map_`, which has no catalogue stored.
    ASSERT_EQ(object->raw_StartSync(0, map_, 0), S_OK);
    // Set beforehand so the test can see the refresh clear it.
    object->_itemFieldSetCache.keyed = true;
    // An existing root pair that the refresh must keep.
    object->_nameValuePairsForRootFolder[u"Other"] = u"kept";

    BSTR error = nullptr;
    const _bstr_t location(CStdStr(Filter()._serviceUrl + u";classification=top").c_str());
    // The location is the service url with a classification part.
    ASSERT_EQ(object->raw_SetSyncStartPointByString(location, &error), S_OK);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(object->_ctInfo.empty());
    // A refreshed catalogue resets the keyed item field-set cache.
    EXPECT_FALSE(object->_itemFieldSetCache.keyed);
    // "Other" plus two entries that the refresh adds.
    EXPECT_EQ(object->_nameValuePairsForRootFolder.size(), 3u);
    EXPECT_EQ(object->_nameValuePairsForRootFolder[u"Other"], u"kept");
    // The filter's own map is not written under the default version.
    EXPECT_FALSE(map_->Str(u"CTInfo")) << "the default version writes nothing itself";

    // The main folder's properties store it; from then on it is read back.
    TestPropertyMap* mainFolder = TestPropertyMap::Create();
    ILSPropertyMapPtr mainHolder(mainFolder, false);
    // Index 0 is the main folder; its properties carry the catalogue, the per-type documents and a
    // permission mask.
    ASSERT_EQ(object->raw_SetItemProperties(0, mainFolder), S_OK);
    EXPECT_EQ(mainFolder->Str(u"CTInfo"), object->_ctInfo);
    EXPECT_TRUE(mainFolder->Str(CStdStr("CT-" + folder_).c_str()));
    EXPECT_EQ(mainFolder->Str(u"KIVO.PermMask2"), u"0x0000000000000001");
    service_.ClearRequests();
    PerTypeDocuments documents;
    // The main folder's store now answers with the same text and no requests.
    EXPECT_EQ(Build(mainFolder, documents), object->_ctInfo);
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(RecordTypesTest, AFailedRefreshFailsTheStartPointAndKeepsTheCachedCatalogue) {
    auto* object = testsupport::HprmObjectOf<StartPointFilter>::Create();
    ILSSyncFilter2Ptr filter(object, false);
    object->put_pShutdownInformer(informer_);
    object->_serviceUrl = Filter()._serviceUrl;
    object->_ctInfo = u"<cached/>";
    object->_itemFieldSetCache.keyed = true;
    // The refresh fails on the property definitions request.
    service_.Fail("ReadPropertyDefinitions", FakeFailure{.status = 500});
    BSTR error = nullptr;
    EXPECT_EQ(object->raw_SetSyncStartPointByString(_bstr_t(u"x;classification=top"), &error),
              E_FAIL);
    // The error text handed back is released here.
    SysFreeString(error);
    // On failure the cached catalogue, the cache flag and the root pairs stay as they were.
    EXPECT_EQ(object->_ctInfo, u"<cached/>");
    EXPECT_TRUE(object->_itemFieldSetCache.keyed);
    EXPECT_TRUE(object->_nameValuePairsForRootFolder.empty());
}

// A catalogue text of the given record-type elements.
CStdStr Catalogue(const std::u16string& recordTypes) {
    // The RecordType nested in the property description is not a record type; the single-entry
    // results below show that readers skip it.
    return u"<metadata version='2'><PropertyDescriptions><PropertyOrFieldDef><Id>X</Id>"
           u"<RecordType/></PropertyOrFieldDef></PropertyDescriptions><RecordTypes>" +
           recordTypes + u"</RecordTypes></metadata>";
}

TEST_F(RecordTypesTest, GetRecordTypesReadsTheCatalogueAndKeepsContainersWhenAsked) {
    // Five types: two documents with level 0, one with no behaviour and no level, a level-2
    // inclusive Folder with a uri beyond 32 bits, and Box, whose behaviour is a lower-case
    // "document" and whose level and flag are not numbers.
    map_->SetStr(u"CTInfo",
                 Catalogue(u"<RecordType Name='Doc' Uri='1' UsualBehaviour='Document' "
                           u"ContainerLevel='0' ContainerLevelInclusive='0'/>"
                           u"<RecordType Name='Sap' Uri='2' UsualBehaviour='SAP Document' "
                           u"ContainerLevel='0' ContainerLevelInclusive='0'/>"
                           u"<RecordType Name='None' Uri='3' UsualBehaviour=''/>"
                           u"<RecordType Name='Folder' Uri='8589934593' UsualBehaviour='Folder' "
                           u"ContainerLevel='2' ContainerLevelInclusive='1'/>"
                           u"<RecordType Name='Box' Uri='5' UsualBehaviour='document' "
                           u"ContainerLevel='abc' ContainerLevelInclusive='true'/>"));
    // In this catalogue only Folder and Box are kept: "Document", "SAP Document" and the empty
    // behaviour are left out.
    const RecordTypeEntries containers = RecordTypes(true);
    ASSERT_EQ(containers.size(), 2u);
    // The 64-bit uri is kept whole.
    EXPECT_EQ(containers[0].Uri, 8589934593LL);
    EXPECT_EQ(containers[0].Name, u"Folder");
    EXPECT_EQ(containers[0].ContainerLevel, 2);
    EXPECT_TRUE(containers[0].ContainerLevelInclusive);
    EXPECT_EQ(containers[0].UsualBehaviour, u"Folder");
    EXPECT_EQ(containers[1].Name, u"Box") << "the comparison is exact";
    // Box's non-numeric level reads as 0, and "true" does not make it inclusive.
    EXPECT_EQ(containers[1].ContainerLevel, 0);
    EXPECT_FALSE(containers[1].ContainerLevelInclusive);
    // The catalogue came from the store, so no requests were made.
    EXPECT_TRUE(service_.Requests().empty());

    // Without the filter a record type without a level fails.
    EXPECT_EQ(ThrownBareHResult([&] { RecordTypes(false); }), E_INVALIDARG);

    // Another catalogue text is parsed anew; the other flag has its own entries.
    map_->SetStr(u"CTInfo", Catalogue(u"<RecordType Name='Doc' Uri='1' UsualBehaviour='Document' "
                                      u"ContainerLevel='0'/>"));
    // A changed stored text is parsed again rather than answered from the earlier result.
    const RecordTypeEntries all = RecordTypes(false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Name, u"Doc");
    // A missing ContainerLevelInclusive reads as not inclusive.
    EXPECT_FALSE(all[0].ContainerLevelInclusive);
    // The only type is a Document, so the containers list is empty.
    EXPECT_TRUE(RecordTypes(true).empty());
    EXPECT_EQ(RecordTypes(false).size(), 1u);
}

TEST_F(RecordTypesTest, GetRecordTypesAnswersFromItsLastParseWhileTheStoredCatalogueStands) {
    SeedCatalogue();
    map_->SetStr(u"CTInfo", Catalogue(u"<RecordType Name='Stored' Uri='1' UsualBehaviour='Box' "
                                      u"ContainerLevel='1'/>"));
    // Asked twice, the answer comes from the stored text with no server calls.
    EXPECT_EQ(RecordTypes(true)[0].Name, u"Stored");
    EXPECT_EQ(RecordTypes(true)[0].Name, u"Stored");
    EXPECT_TRUE(service_.Requests().empty());

    // A stored catalogue of another version is built anew from the server.
    map_->SetNum(u"CTInfoVer", 1);
    // Stored version 1 differs from the default, so the server's seeded types are used: Folder is
    // the only container, built with the usual three requests.
    const RecordTypeEntries built = RecordTypes(true);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].Name, u"Folder");
    EXPECT_EQ(service_.Requests().size(), 3u);
}

TEST_F(RecordTypesTest, GetRecordTypesFailures) {
    constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    const struct {
        const char* name;
        CStdStr catalogue;
        HRESULT hr;
        std::string line;  // empty: none expected
    } cases[] = {
        {"not xml", u"<metadata>", E_FAIL, "Unable to load xml for CTInfo"},
        {"no usual behaviour", Catalogue(u"<RecordType Name='Doc' Uri='1' ContainerLevel='0'/>"),
         kNotFound, ":Unable to get value for attribute: UsualBehaviour"},
        {"no name", Catalogue(u"<RecordType Uri='1' UsualBehaviour='Folder' ContainerLevel='1'/>"),
         kNotFound, "Unable to get value for attribute: Name"},
        {"no uri", Catalogue(u"<RecordType Name='F' UsualBehaviour='Folder' ContainerLevel='1'/>"),
         kNotFound, ":Unable to get value for attribute: Uri"},
        {"no level", Catalogue(u"<RecordType Name='F' Uri='1' UsualBehaviour='Folder'/>"),
         E_INVALIDARG, ""},
        {"blank uri",
         Catalogue(u"<RecordType Name='F' Uri=' ' UsualBehaviour='Folder' ContainerLevel='1'/>"),
         E_INVALIDARG, "Invalid uri text"},
        {"uri not a decimal",
         Catalogue(u"<RecordType Name='F' Uri='12a' UsualBehaviour='Folder' ContainerLevel='1'/>"),
         E_INVALIDARG, "Invalid uri text"},
        {"negative uri",
         Catalogue(u"<RecordType Name='F' Uri='-1' UsualBehaviour='Folder' ContainerLevel='1'/>"),
         E_INVALIDARG, "Invalid uri text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case, so an earlier case's line cannot satisfy a later one.
        testsupport::LogCapture log;
        map_->SetStr(u"CTInfo", c.catalogue);
        EXPECT_EQ(ThrownBareHResult([&] { RecordTypes(true); }), c.hr);
        if (!c.line.empty()) {
            EXPECT_TRUE(log.Contains(c.line));
        }
    }
    // A document type without a name is skipped before its name is read.
    map_->SetStr(u"CTInfo", Catalogue(u"<RecordType Uri='1' UsualBehaviour='Document'/>"));
    // The containers-only read drops a Document type before it looks for the name.
    EXPECT_TRUE(RecordTypes(true).empty());
    // Reading all types reaches the missing Name and fails with not found.
    EXPECT_EQ(ThrownBareHResult([&] { RecordTypes(false); }), kNotFound);
}

TEST_F(RecordTypesTest, GetRecordTypesOfACatalogueBuiltFromTheServer) {
    SeedCatalogue();
    // `map_` holds no catalogue, so one is built from the seeded server.
    const RecordTypeEntries all = RecordTypes(false);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Name, u"Document");
    EXPECT_EQ(all[1].Uri, std::stoll(folder_));
    EXPECT_EQ(all[1].ContainerLevel, 1);
    EXPECT_TRUE(all[1].ContainerLevelInclusive);
    // Under the default version the built catalogue is not written to `map_`.
    EXPECT_FALSE(map_->Str(u"CTInfo")) << "its own documents are discarded, nothing stored";
}

TEST_F(RecordTypesTest, FindRecordTypeLevelTakesTheFirstEntryOfTheUri) {
    const RecordTypeEntries entries = {
        {.Uri = 8589934593LL, .Name = u"A", .ContainerLevel = 3, .UsualBehaviour = u"Folder"},
        {.Uri = 8589934593LL, .Name = u"B", .ContainerLevel = 4, .UsualBehaviour = u"Folder"},
        {.Uri = 1, .Name = u"C", .ContainerLevel = 1, .UsualBehaviour = u"Box"},
    };
    // Two entries share a uri; the first one's level, 3, is returned.
    EXPECT_EQ(TestHprmFilter::FindRecordTypeLevel(entries, 8589934593LL), 3);
    EXPECT_EQ(TestHprmFilter::FindRecordTypeLevel(entries, 1), 1);
    EXPECT_FALSE(log_.Contains("record type not found"));
    // An unknown uri gives level 0 and logs the uri that was not found.
    EXPECT_EQ(TestHprmFilter::FindRecordTypeLevel(entries, 2), 0);
    EXPECT_TRUE(log_.Contains("record type not found recordTypeUri:2"));
}

}  // namespace
