/*
 * Exercises the fake HPRM service through the filter's own CallServiceApi, so request decoding,
 * reply shapes and failures are checked over real HTTP. The fixture seeds a sample model once per
 * test; Get sends a GET, parses any successful reply and returns the status, and request_ holds
 * the last reply for header and body checks. Tests adjust the model under its accessor, then read
 * single objects, run paged searches for records, record types, field definitions and
 * classifications, or script failures per endpoint. The checks show the fake answering property
 * bags, XML definitions, command ids and error bodies, and keeping moves and removals consistent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "fakeservice/FakeServiceReplies.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlDom.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using fakeservice::ScriptedHttpReply;
using testsupport::HprmFilterTest;

class FakeServiceApiTest : public HprmFilterTest {
protected:
    // SeedSample fills the model and returns the uris of the sample objects the tests refer to.
    FakeServiceApiTest() { sample_ = fakeservice::SeedSample(*service_.Model()); }

    // GETs `pathAndQuery` below the base URL; the reply's status and parsed body.
    LONG Get(const std::string& pathAndQuery, Json::Value& reply) {
        // request_ is passed in and read afterwards, so after each call it holds that call's
        // reply.
        const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
            request_, u"GET", CStdStr(service_.Url(pathAndQuery)), _variant_t(u""),
            ServiceApiContentMode::Json, informer_);
        // On a failed call the body is not parsed, so `reply` keeps whatever it held before.
        if (FAILED(hr)) {
            try {
                // status() throws a COM error when no reply arrived at all, and that case is
                // reported as 0.
                return request_->status();
            } catch (const _com_error&) {
                return 0;  // no reply
            }
        }
        Json::Reader reader;
        EXPECT_TRUE(reader.parse(std::string(_bstr_t(request_->responseText())), reply));
        return request_->status();
    }

    // The one object a successful read of `pathAndQuery` answers.
    Json::Value ReadOne(const std::string& pathAndQuery) {
        Json::Value reply;
        EXPECT_EQ(Get(pathAndQuery, reply), 200);
        EXPECT_EQ(JsonMember(reply, "Results").size(), 1u);
        return JsonMember(reply, "Results")[0];
    }

    std::string Uri(std::int64_t uri) const { return std::to_string(uri); }
    // The uris of a search reply's results, in order.
    static std::vector<std::int64_t> ResultUris(const Json::Value& reply) {
        std::vector<std::int64_t> uris;
        for (const Json::Value& result : reply["Results"]) {
            // Read as 64-bit, since seeded uris lie above 2^32.
            uris.push_back(result["Uri"].asInt64());
        }
        return uris;
    }

    fakeservice::FakeSample sample_;
    std::unique_ptr<ILSHttpRequest> request_;
};

TEST_F(FakeServiceApiTest, RequestsAreRecordedDecoded) {
    Json::Value reply;
    // The path holds an encoded space and a plus; the query holds an encoded colon, quote and
    // plus, an empty value and a key with no "=".
    Get("Record%20Type/a+b?q=title%3A%22a+b%22%2Bc&properties=RecordTitle&empty=&flag", reply);
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeServiceRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "GET");
    // The target is recorded exactly as sent, still encoded.
    EXPECT_EQ(sent.target,
              "/HPRMServiceAPI/Record%20Type/a+b?q=title%3A%22a+b%22%2Bc&properties=RecordTitle"
              "&empty=&flag");
    // In the path only percent escapes are decoded and the plus stays literal; in the query the
    // plus becomes a space and %2B a plus.
    EXPECT_EQ(sent.path, "/HPRMServiceAPI/Record Type/a+b");
    const std::vector<std::pair<std::string, std::string>> query = {
        {"q", "title:\"a b\"+c"}, {"properties", "RecordTitle"}, {"empty", ""}, {"flag", ""}};
    EXPECT_EQ(sent.query, query);
    // Query keys are looked up whatever their case.
    EXPECT_EQ(sent.Query("Q"), "title:\"a b\"+c");
    EXPECT_TRUE(sent.HasQuery("flag"));
    EXPECT_FALSE(sent.HasQuery("missing"));
    // The JSON content mode sends an accept header of application/json; the header name is matched
    // whatever its case.
    EXPECT_EQ(sent.Header("accept"), "application/json");
    EXPECT_EQ(sent.endpoint, "ReadObject");
}

TEST_F(FakeServiceApiTest, ARecordAnswersItsListedPropertiesInTheServiceShapes) {
    // RecordNotes is asked for but the sample does not set it; RecordExtension is not asked for at
    // all.
    const Json::Value record =
        ReadOne("Record/" + Uri(sample_.document) +
                "?properties=RecordTitle,RecordNumber,RecordRecordType,RecordContainer,"
                "RecordIsContainer,RecordDateCreated,DateLastUpdated,RecordNotes&format=json");
    EXPECT_EQ(record["TrimType"], "Record");
    ASSERT_TRUE(record["Uri"].isInt64());
    EXPECT_EQ(record["Uri"].asInt64(), sample_.document);
    EXPECT_GT(sample_.document, 4294967296LL);
    EXPECT_EQ(record["RecordTitle"]["Value"], "Budget");
    EXPECT_EQ(record["RecordNumber"]["Value"], "D-1");
    EXPECT_EQ(record["RecordIsContainer"]["Value"], false);
    // A reference answers its Uri and NameString, plus the referenced type's own name property.
    EXPECT_EQ(record["RecordRecordType"]["Uri"].asInt64(), sample_.documentType);
    EXPECT_EQ(record["RecordRecordType"]["NameString"], "Document");
    EXPECT_EQ(record["RecordRecordType"]["RecordTypeName"]["Value"], "Document");
    EXPECT_EQ(record["RecordContainer"]["Uri"].asInt64(), sample_.folder);
    EXPECT_EQ(record["RecordContainer"]["NameString"], "Projects");
    // Dates answer with seven fractional digits and a trailing Z, with IsClear beside them.
    EXPECT_EQ(record["DateLastUpdated"]["DateTime"], "2024-04-02T09:15:30.0000000Z");
    EXPECT_EQ(record["DateLastUpdated"]["IsClear"], false);
    // A property asked for but without a value is left out rather than answered as null.
    EXPECT_FALSE(record.isMember("RecordNotes"));
    EXPECT_FALSE(record.isMember("RecordExtension"));
}

TEST_F(FakeServiceApiTest, StoredPropertiesAndOtherObjects) {
    {
        auto model = service_.Model();
        auto& record = model->records.at(sample_.folder);
        // Stored properties are answered as given and win over the values the model would compute.
        record.properties["RecordNotes"] = fakeservice::JsonPropertyValue("kept as given");
        record.properties["RecordTitle"] = fakeservice::JsonPropertyValue("overridden");
        // A cleared date answers IsClear true rather than being left out.
        record.dateLastUpdated.clear();
    }
    const Json::Value folder = ReadOne("Record/" + Uri(sample_.folder) +
                                       "?properties=RecordTitle,RecordNotes,RecordContainer,"
                                       "DateLastUpdated");
    EXPECT_EQ(folder["RecordNotes"]["Value"], "kept as given");
    EXPECT_EQ(folder["RecordTitle"]["Value"], "overridden");
    // The folder has no container, so the asked reference is left out.
    EXPECT_FALSE(folder.isMember("RecordContainer"));
    EXPECT_EQ(folder["DateLastUpdated"]["IsClear"], true);

    const Json::Value type = ReadOne("RecordType/" + Uri(sample_.folderType) +
                                     "?properties=RecordTypeName,RecordTypeLevel");
    EXPECT_EQ(type["RecordTypeName"]["Value"], "Folder");
    EXPECT_EQ(type["RecordTypeLevel"]["Value"], 1);
    const Json::Value person =
        ReadOne("Location/" + Uri(sample_.person) + "?properties=LocationLogsInAs");
    EXPECT_EQ(person["LocationLogsInAs"]["Value"], "CORP\\alice");
}

TEST_F(FakeServiceApiTest, RecordTypeAndFieldDefinitionSearchesArePaged) {
    {
        auto model = service_.Model();
        Json::Value form(Json::objectValue);
        form["Pages"] = Json::Value(Json::arrayValue);
        auto& folder = model->recordTypes.at(sample_.folderType);
        folder.dataEntryForm = form;
        // The inclusive flag turns the folder type's container rule from ByLevel into
        // ByLevelInclusive.
        folder.containerLevelInclusive = true;
        model->AddFieldDefinition({.name = "Client Code", .usedBy = "Folder,Document"});
        model->AddFieldDefinition({.name = "Region", .usedBy = ""});
    }
    const std::string types =
        "RecordType?q=active&properties=RecordTypeName,RecordTypeContainerRule,"
        "DataEntryFormDefinition&format=json&pageSize=1&start=";
    Json::Value reply;
    ASSERT_EQ(Get(types + "1", reply), 200);
    ASSERT_EQ(reply["Results"].size(), 1u);
    EXPECT_EQ(reply["Results"][0]["RecordTypeName"]["Value"], "Document");
    EXPECT_EQ(reply["Results"][0]["RecordTypeContainerRule"]["Value"], "ByLevel");
    // The document type has no data entry form, so that property is left out; the folder type's
    // empty Pages array answers on page two.
    EXPECT_FALSE(reply["Results"][0].isMember("DataEntryFormDefinition"));
    // Page one of two types says more follow; page two says none.
    EXPECT_EQ(reply["HasMoreItems"], true);
    ASSERT_EQ(Get(types + "2", reply), 200);
    EXPECT_EQ(reply["Results"][0]["RecordTypeContainerRule"]["Value"], "ByLevelInclusive");
    EXPECT_EQ(reply["Results"][0]["DataEntryFormDefinition"]["Pages"], Json::arrayValue);
    EXPECT_EQ(reply["HasMoreItems"], false);
    EXPECT_EQ(service_.Requests().back().endpoint, "SearchRecordTypes");

    // Without pageSize both field definitions answer on one page.
    ASSERT_EQ(Get("FieldDefinition?q=all&properties=FieldDefinitionName,"
                  "FieldDefinitionIsUsedByRecordTypes&format=json",
                  reply),
              200);
    ASSERT_EQ(reply["Results"].size(), 2u);
    EXPECT_EQ(reply["Results"][0]["FieldDefinitionName"]["Value"], "Client Code");
    EXPECT_EQ(reply["Results"][0]["FieldDefinitionIsUsedByRecordTypes"]["Value"],
              "Folder,Document");
    EXPECT_EQ(reply["HasMoreItems"], false);
    EXPECT_EQ(service_.Requests().back().endpoint, "SearchFieldDefinitions");
}

TEST_F(FakeServiceApiTest, PropertyDefinitionsAnswerAsXml) {
    // The first definition has a caption needing escaping, a length and read-only; the second has
    // only a format.
    service_.Model()->propertyDefinitions = {
        {.id = "RecordTitle",
         .caption = "Title & Name",
         .isAField = "false",
         .length = 254,
         .readOnly = true},
        {.id = "ClientCode", .isAField = "True", .format = "Number"},
    };
    // The query asks for XML, so the reply is read through responseXML although the content mode
    // is Json.
    ASSERT_EQ(KIVOHPRMSyncFilterImpl::CallServiceApi(
                  request_, u"GET",
                  CStdStr(service_.Url("PropertyDefs?TrimType=Record&Get=All&format=xml")),
                  _variant_t(), ServiceApiContentMode::Json, informer_),
              S_OK);
    const IXMLDOMDocument2Ptr document(IDispatchPtr(request_->responseXML(), false));
    const IXMLDOMNodeListPtr definitions =
        document->selectNodes(u"/*/PropertiesAndFields/Property/Value/PropertyOrFieldDef");
    ASSERT_EQ(definitions->get_length(), 2);
    // The ampersand is escaped; with no format PFFormat answers String; the Property element
    // carries length and read-only, and elements keep this order.
    EXPECT_EQ(std::string(definitions->get_item(0)->get_xml()),
              "<PropertyOrFieldDef><Caption>Title &amp; Name</Caption><Id>RecordTitle</Id>"
              "<IsAField>false</IsAField><PFFormat>String</PFFormat><Property><Length>254</Length>"
              "<IsReadOnly>true</IsReadOnly></Property></PropertyOrFieldDef>");
    // With no caption and neither length nor read-only set, both the Caption and the Property
    // elements are left out.
    EXPECT_EQ(std::string(definitions->get_item(1)->get_xml()),
              "<PropertyOrFieldDef><Id>ClientCode</Id><IsAField>True</IsAField>"
              "<PFFormat>Number</PFFormat></PropertyOrFieldDef>");
    // Only property definitions answer; no record type nodes appear in the XML.
    EXPECT_EQ(document->selectNodes(u"//RecordType")->get_length(), 0);
}

TEST_F(FakeServiceApiTest, CommandIdsAreThoseAskedForThatTheModelGrants) {
    std::int64_t classification = 0;
    {
        auto model = service_.Model();
        auto& document = model->records.at(sample_.document);
        // Granted commands are matched against the ids asked in cid_SelectedIds.
        document.grantedCommands = {"Remove", "RecCheckOut", "NewRecord"};
        document.allowedAccessControls = {"UpdateDocument", "ViewMetadata"};
        classification =
            model->AddClassification({.name = "Finance", .grantedCommands = {"NewRecord"}}).uri;
    }
    const std::string record = "Record/" + Uri(sample_.document);
    Json::Value read = ReadOne(record +
                               "?properties=EnabledCommandIds&cid_SelectedIds="
                               "DropFile,RecCheckOut,Remove&format=json");
    // Asked DropFile, RecCheckOut, Remove against granted Remove, RecCheckOut, NewRecord gives
    // RecCheckOut, Remove: the asked ids that are granted, in asked order.
    EXPECT_EQ(read["EnabledCommandIds"], fakeservice::JsonArray({"RecCheckOut", "Remove"}));
    read = ReadOne(record + "?properties=AllowedAccessControls&format=json");
    EXPECT_EQ(read["AllowedAccessControls"],
              fakeservice::JsonArray({"UpdateDocument", "ViewMetadata"}));
    // EnabledCommandIds answers only when listed in properties.
    EXPECT_FALSE(read.isMember("EnabledCommandIds"));
    // Listed but with no cid_SelectedIds, it answers an empty array.
    EXPECT_EQ(ReadOne(record + "?properties=EnabledCommandIds")["EnabledCommandIds"],
              Json::arrayValue);

    read = ReadOne("Classification/" + Uri(classification) +
                   "?properties=ClassificationName,Uri,EnabledCommandIds&cid_SelectedIds=NewRecord&"
                   "format=json");
    EXPECT_EQ(read["TrimType"], "Classification");
    EXPECT_EQ(read["ClassificationName"]["Value"], "Finance");
    EXPECT_EQ(read["EnabledCommandIds"], fakeservice::JsonArray({"NewRecord"}));
}

// A record the service does not have is answered 500 "Unable to find object", as the service
// does; any other unknown object or route 404.
TEST_F(FakeServiceApiTest, UnknownObjectsAndRoutesAnswerAnHprmError) {
    // Each case gives the path, the endpoint the fake records (empty when no route matched) and
    // the expected status.
    const struct {
        const char* pathAndQuery;  // below the base URL; "/..." below the server
        const char* endpoint;
        int status;
    } cases[] = {
        {"Record/4294967295?properties=RecordTitle", "ReadObject", 500},
        {"Record/abc", "ReadObject", 500},
        {"Nothing/4294967297", "ReadObject", 404},
        {"Records", "", 404},
        {"Record/1/file/document/x", "", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathAndQuery);
        service_.ClearRequests();
        Json::Value reply;
        EXPECT_EQ(Get(c.pathAndQuery, reply), c.status);
        // Every error, 404 included, carries a body from which the filter can extract an HPRM
        // error.
        EXPECT_EQ(KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request_).empty(),
                  false);
        ASSERT_EQ(service_.Requests().size(), 1u);
        EXPECT_EQ(service_.Requests()[0].endpoint, c.endpoint);
    }
    // Outside the prefix.
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request_, u"GET", CStdStr(service_.Server().Url("/Other/Record/" + Uri(sample_.document))),
        _variant_t(u""), ServiceApiContentMode::Json, informer_);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(request_->status(), 404);
}

TEST_F(FakeServiceApiTest, FailuresAnswerInTurnAndAsOftenAsAsked) {
    const std::string path = "Record/" + Uri(sample_.document) + "?properties=RecordTitle";
    // Failures queue per endpoint and answer in turn: the 500 twice, then the 403 once, then the
    // real reply; the failure queued for the other endpoint never fires here.
    service_.Fail("ReadObject", FakeFailure{.status = 500, .times = 2});
    service_.Fail("ReadObject", FakeFailure{.status = 403});
    service_.Fail("Elsewhere", FakeFailure{.status = 400, .times = 0});
    Json::Value reply;
    EXPECT_EQ(Get(path, reply), 500);
    EXPECT_EQ(Get(path, reply), 500);
    EXPECT_EQ(Get(path, reply), 403);
    EXPECT_EQ(Get(path, reply), 200);

    // With times 0 and endpoint "*", every request fails until the failure is cleared.
    service_.Fail("*", FakeFailure{.status = 500,
                                   .body = "{}",
                                   .contentType = "application/json",
                                   .retryAfterSeconds = 120,
                                   .times = 0});
    EXPECT_EQ(Get(path, reply), 500);
    // retryAfterSeconds is sent as the Retry-After header.
    EXPECT_EQ(std::string(_bstr_t(request_->getResponseHeader(u"Retry-After"))), "120");
    EXPECT_EQ(std::string(_bstr_t(request_->responseText())), "{}");
    // "*" also catches a search, not just the read.
    EXPECT_EQ(Get("Record", reply), 500);
    service_.ClearFailures("*");
    EXPECT_EQ(Get(path, reply), 200);
}

TEST_F(FakeServiceApiTest, AFailureMayEndTheConnectionOfTheEndpointsOwnReply) {
    const std::string path = "Record/" + Uri(sample_.document) + "?properties=RecordTitle";
    // The connection closes partway through the endpoint's own reply, so Get sees a failure or no
    // status at all; the failure answers once.
    service_.Fail("ReadObject", FakeFailure{.ending = ScriptedHttpReply::Ending::CloseMidBody});
    Json::Value reply;
    EXPECT_NE(Get(path, reply), 200);
    EXPECT_EQ(Get(path, reply), 200);
    // Both requests are recorded, the cut one included.
    EXPECT_EQ(service_.Requests().size(), 2u);
}

TEST_F(FakeServiceApiTest, ThePrefixMayHoldSeveralSegments) {
    // A prefix of two segments, one holding a space.
    fakeservice::FakeServiceApi nested("Records/Service API");
    const std::int64_t uri = nested.Model()->AddRecord({.title = "Nested"}).uri;
    EXPECT_EQ(nested.BaseUrl(), nested.Server().Url("/Records/Service API"));
    Json::Value reply;
    Json::Reader reader;
    // This overload takes only the URL and parses the reply into `reply` itself.
    ASSERT_EQ(KIVOHPRMSyncFilterImpl::CallServiceApi(
                  CStdStr(nested.Url("Record/" + Uri(uri) + "?properties=RecordTitle")), reply,
                  reader, informer_),
              S_OK);
    EXPECT_EQ(reply["Results"][0]["RecordTitle"]["Value"], "Nested");
    // The recorded path has its space decoded.
    EXPECT_EQ(nested.Requests()[0].path, "/Records/Service API/Record/" + Uri(uri));
}

TEST_F(FakeServiceApiTest, TheRecordSearchFindsByEveryTermNewestFirst) {
    std::int64_t client = 0;
    std::int64_t matterType = 0;
    std::vector<std::int64_t> uris;
    {
        auto model = service_.Model();
        client = model->AddRecord({.title = "Client", .isContainer = true}).uri;
        // The behaviour is given in upper case but is matched in lower case below.
        matterType = model->AddRecordType({.name = "Matter", .usualBehaviour = "MATTER"}).uri;
        const auto add = [&](fakeservice::FakeRecord record) {
            uris.push_back(model->AddRecord(std::move(record)).uri);
        };
        // uris[0]: the newest record in the folder, a favorite, held under the client.
        add({.recordType = matterType,
             .title = "Matter A",
             .container = sample_.folder,
             .dateLastUpdated = "2024-05-01T10:00:00Z",
             .favorite = true,
             .client = client});
        // uris[1]: updated at the same instant as the sample document, but with a higher uri.
        add({.recordType = sample_.documentType,
             .title = "Same time, higher uri",
             .container = sample_.folder,
             .dateLastUpdated = "2024-04-02T09:15:30Z",
             .matter = client});
        // uris[2]: no container and classification 77.
        add({.title = "Filed", .classification = 77, .dateLastUpdated = "2024-01-01T00:00:00Z"});
        // Made by location 9: the one before, and the last at its first date.
        for (const std::size_t made : {1, 2}) {
            model->records.at(uris[made]).properties["RecordCreator"] =
                fakeservice::JsonReference("Location", 9, "Pat");
        }
        // Half a second past a whole second, so one created bound includes it and the next second
        // excludes it.
        model->records.at(uris[1]).dateCreated = "2024-04-02T09:00:00.5Z";
        model->records.at(uris[2]).dateCreated = "2024-01-01T00:00:00Z";
    }
    const std::string folder = Uri(sample_.folder);
    const struct {
        std::string query;
        std::vector<std::int64_t> found;
    } cases[] = {
        {"container:" + folder, {uris[0], sample_.document, uris[1]}},
        {"container:" + folder + " and updated>=2024-04-02T09:15:30",
         {uris[0], sample_.document, uris[1]}},
        {"container:" + folder + " AND updated>=2024-04-02T09:15:31Z", {uris[0]}},
        {"container:" + folder + " AND type:" + Uri(matterType) + "," + Uri(sample_.folderType),
         {uris[0]}},
        {"favorite", {uris[0]}},
        {"clientRecord:" + Uri(client) + " and type:[behaviour:matter]", {uris[0]}},
        {"matterRecord:" + Uri(client), {uris[1]}},
        {"classification:77", {uris[2]}},
        {"classification:ClassificationFavorites", {}},
        {"creator:9", {uris[1], uris[2]}},
        {"creator:9 and created>=2024-04-02T09:00:00", {uris[1]}},
        {"creator:9 and created>=2024-04-02T09:00:01", {}},
        {"creator:Pat", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Json::Value reply;
        ASSERT_EQ(Get("Record?q=" + c.query + "&properties=RecordTitle&format=json", reply), 200);
        EXPECT_EQ(ResultUris(reply), c.found);
        EXPECT_EQ(reply["HasMoreItems"], false);
    }
    Json::Value reply;
    // An unknown search term answers 400.
    EXPECT_EQ(Get("Record?q=title:Budget", reply), 400);
    // start is a 1-based result index: start 2 skips uris[0] and returns the sample document and
    // uris[1], ending the list.
    EXPECT_EQ(Get("Record?q=container:" + folder +
                      "&properties=RecordTitle,EnabledCommandIds"
                      "&cid_SelectedIds=Remove&pageSize=2&start=2",
                  reply),
              200);
    ASSERT_EQ(reply["Results"].size(), 2u);
    EXPECT_EQ(reply["Results"][0]["RecordTitle"]["Value"], "Budget");
    // Remove was asked for but not granted on that record, so the ids answer empty.
    EXPECT_EQ(reply["Results"][0]["EnabledCommandIds"], Json::Value(Json::arrayValue));
    EXPECT_EQ(reply["HasMoreItems"], false);
    // StreamSearch takes the object type from TrimType and honours pageSize.
    EXPECT_EQ(Get("StreamSearch?q=favorite&TrimType=Record&pageSize=1", reply), 200);
    EXPECT_EQ(reply["Results"].size(), 1u);
    EXPECT_EQ(service_.Requests().back().endpoint, "StreamSearch");
}

// A record belongs to the client or the matter that holds it: one moved out of a matter leaves
// it, and its container's removals tell of it.
TEST_F(FakeServiceApiTest, ClientsAndMattersAreThoseAboveARecordAndAMoveIsARemoval) {
    std::int64_t client = 0;
    std::int64_t matter = 0;
    std::int64_t inner = 0;
    std::int64_t document = 0;
    {
        auto model = service_.Model();
        const std::int64_t clientType =
            model
                ->AddRecordType({.name = "Client", .containerLevel = 1, .usualBehaviour = "Client"})
                .uri;
        const std::int64_t matterType =
            model
                ->AddRecordType({.name = "Matter", .containerLevel = 2, .usualBehaviour = "matter"})
                .uri;
        // Client holds matter, matter holds a folder and a document, and that folder holds another
        // document.
        client = model->AddRecord({.recordType = clientType, .isContainer = true}).uri;
        matter =
            model->AddRecord({.recordType = matterType, .container = client, .isContainer = true})
                .uri;
        inner =
            model
                ->AddRecord(
                    {.recordType = sample_.folderType, .container = matter, .isContainer = true})
                .uri;
        model->AddRecord({.recordType = sample_.documentType, .container = inner});
        document = model->AddRecord({.recordType = sample_.documentType, .container = matter}).uri;
    }
    const auto found = [&](const std::string& query) {
        Json::Value reply;
        EXPECT_EQ(Get("Record?q=" + query + "&properties=Uri&format=json", reply), 200);
        return ResultUris(reply);
    };
    const std::string matterQuery = "matterRecord:" + Uri(matter);
    EXPECT_EQ(found("clientRecord:" + Uri(client) + " and type:[behaviour:matter]"),
              std::vector<std::int64_t>{matter});
    // Only records directly in the matter count, so the document inside the inner folder is that
    // folder's.
    EXPECT_EQ(found(matterQuery), (std::vector<std::int64_t>{inner, document}))
        << "what a folder in the matter holds is that folder's";
    EXPECT_EQ(found(matterQuery + " and uri:" + Uri(document)),
              std::vector<std::int64_t>{document});

    // Moved out by a post: out of the matter, and among its container's removals.
    Json::Value reply;
    // A POST naming a new RecordContainer moves the document out of the matter and into the sample
    // folder.
    ASSERT_EQ(KIVOHPRMSyncFilterImpl::CallServiceApi(
                  request_, u"POST", CStdStr(service_.Url("Record?format=json")),
                  _variant_t(CStdStr(u"{\"Uri\":" + CStdStr(Uri(document)) +
                                     u",\"RecordContainer\":" + CStdStr(Uri(sample_.folder)) + u"}")
                                 .c_str()),
                  ServiceApiContentMode::Json, informer_),
              S_OK);
    EXPECT_EQ(found(matterQuery + " and uri:" + Uri(document)), std::vector<std::int64_t>{});
    auto model = service_.Model();
    ASSERT_EQ(model->removals.size(), 1u);
    // The removal names the container left and the record that moved.
    EXPECT_EQ(model->removals[0].container, matter);
    EXPECT_EQ(model->removals[0].uri, document);
    // A move into the container it is in is none.
    model->Move(document, sample_.folder);
    EXPECT_EQ(model->removals.size(), 1u);
}

// A proxy's page answers in place of the service, with any status.
TEST_F(FakeServiceApiTest, AProxyPageAnswersAnyRequest) {
    for (const int status : {200, 404, 502}) {
        SCOPED_TRACE(status);
        // The proxy page replaces every endpoint's reply; only a 200 lets CallServiceApi succeed,
        // though the body is HTML.
        service_.Fail("*", fakeservice::ProxyPage(status));
        Json::Value reply;
        const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
            request_, u"GET", CStdStr(service_.Url("Record/" + Uri(sample_.document))),
            _variant_t(u""), ServiceApiContentMode::Json, informer_);
        EXPECT_EQ(SUCCEEDED(hr), status == 200);
        EXPECT_EQ(request_->status(), status);
        EXPECT_EQ(std::string(_bstr_t(request_->getResponseHeader(u"Content-Type"))), "text/html");
        EXPECT_TRUE(std::string(_bstr_t(request_->responseText())).starts_with("<html>"));
    }
}

TEST_F(FakeServiceApiTest, TheClassificationSearchFindsTheTopFavouritesAndChildren) {
    std::vector<std::int64_t> uris;
    {
        auto model = service_.Model();
        const auto add = [&](fakeservice::FakeClassification classification) {
            uris.push_back(model->AddClassification(std::move(classification)).uri);
        };
        // Finance and Legal are top level, Finance a favorite; Budgets sits under Finance.
        add({.name = "Finance", .grantedCommands = {"NewRecord"}, .favorite = true});
        add({.name = "Legal"});
        add({.name = "Budgets", .parent = uris[0]});
        model->classifications.at(uris[2]).properties["Url"] =
            fakeservice::JsonPropertyValue("https://records.example/c/3");
    }
    const struct {
        std::string query;
        std::vector<std::int64_t> found;
    } cases[] = {
        {"top", {uris[0], uris[1]}},    {"TOP", {uris[0], uris[1]}},
        {"favorite", {uris[0]}},        {"parent:" + Uri(uris[0]), {uris[2]}},
        {"parent:" + Uri(uris[1]), {}}, {"parent:ClassificationFavorites", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Json::Value reply;
        ASSERT_EQ(Get("Classification?properties=Name&q=" + c.query + "&format=json", reply), 200);
        EXPECT_EQ(ResultUris(reply), c.found);
    }

    // "Name" answers "ClassificationName"; paged with "HasMoreItems".
    Json::Value reply;
    // Page one of the top two gives Finance and says more follow; NewRecord is granted there.
    ASSERT_EQ(Get("Classification?properties=Name,Url,EnabledCommandIds&cid_SelectedIds=NewRecord"
                  "&q=top&format=json&pageSize=1&ExcludeCount=true&start=1",
                  reply),
              200);
    ASSERT_EQ(reply["Results"].size(), 1u);
    EXPECT_EQ(reply["Results"][0]["ClassificationName"]["Value"], "Finance");
    EXPECT_EQ(reply["Results"][0]["EnabledCommandIds"], fakeservice::JsonArray({"NewRecord"}));
    EXPECT_EQ(reply["HasMoreItems"], true);
    // A stored Url property answers as given.
    ASSERT_EQ(Get("Classification?properties=Name,Url&q=parent:" + Uri(uris[0]), reply), 200);
    EXPECT_EQ(reply["Results"][0]["Url"]["Value"], "https://records.example/c/3");
    EXPECT_EQ(reply["HasMoreItems"], false);
    // Searching classifications by name is not supported and answers 400.
    EXPECT_EQ(Get("Classification?q=name:Finance", reply), 400);
    EXPECT_EQ(service_.Requests().back().endpoint, "SearchClassifications");
}

}  // namespace
