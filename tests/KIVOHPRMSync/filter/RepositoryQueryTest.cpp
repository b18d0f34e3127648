/*
 * Tests the repository query interface that finds folders and classifications by title. RunQuery
 * reads an optional prefix to choose a record-title, empty-record or classification-title search.
 * It sends one search whose page size comes from the row maximum, and answers tab-separated rows
 * of name, location twice, type and source, one per line; a favourites row may come first. Other
 * tests cover loading the record-type catalogue without storing another server's, scope validation
 * through a current-user request, the fixed prompt, and settings that turn plain queries into
 * classification searches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::BstrOut;
using testsupport::TestPropertyMap;

// Appended to each record-title search, so records of document or SAP Document behaviour are left
// out by the server.
constexpr const char* kNotDocuments =
    " and not type:[behaviour:document] and not type:[behaviour:\"SAP Document\"]";

std::u16string U16(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

class RepositoryQueryTest : public testsupport::HprmFilterTest {
protected:
    // Three record types: a container-level Folder type, a plain Document type, and one with SAP
    // Document behaviour.
    RepositoryQueryTest() {
        auto model = service_.Model();
        folderType_ =
            model
                ->AddRecordType({.name = "Folder", .containerLevel = 1, .usualBehaviour = "Folder"})
                .uri;
        documentType_ = model->AddRecordType({.name = "Document"}).uri;
        sapType_ = model->AddRecordType({.name = "SAP", .usualBehaviour = "SAP Document"}).uri;
    }

    // Only records of the folder type are marked as containers.
    std::int64_t AddRecord(const std::string& title, std::int64_t type,
                           std::int64_t container = 0) {
        return service_.Model()
            ->AddRecord({.recordType = type,
                         .title = title,
                         .container = container,
                         .isContainer = type == folderType_})
            .uri;
    }

    std::int64_t AddClassification(const std::string& name, const std::string& title) {
        return service_.Model()
            ->AddClassification(
                {.name = name,
                 .properties = {{"ClassificationTitle", fakeservice::JsonPropertyValue(title)}}})
            .uri;
    }

    // Runs the query; the rows, or nullopt when none were written.
    HRESULT Run(const std::u16string& query, LONG maxRows, std::optional<std::u16string>& rows,
                const std::string& scope = "") {
        // The scope defaults to the fake's base url with a trailing slash.
        BstrOut out;
        const std::u16string scopeText = U16(scope.empty() ? service_.BaseUrl() + "/" : scope);
        const HRESULT hr = Filter().raw_RunQuery(maxRows, _bstr_t(scopeText.c_str()),
                                                 _bstr_t(query.c_str()), 0, 0, &out.value);
        rows = out.Text();
        return hr;
    }
    std::u16string Rows(const std::u16string& query, LONG maxRows = 100) {
        std::optional<std::u16string> rows;
        EXPECT_EQ(Run(query, maxRows, rows), S_OK) << platform::Utf16ToUtf8(query);
        // A missing output shows as "(none)", so it differs from an empty text.
        return rows.value_or(u"(none)");
    }

    // The title searches sent, in order.
    std::vector<FakeServiceRequest> Searches() const {
        // Only title searches count; catalogue reads and other requests are passed over.
        std::vector<FakeServiceRequest> found;
        for (const FakeServiceRequest& request : service_.Requests()) {
            if (request.endpoint == "SearchRecordTitles" ||
                request.endpoint == "SearchClassificationTitles") {
                found.push_back(request);
            }
        }
        return found;
    }

    std::u16string Location(std::int64_t uri) const {
        // A record's location is the base url, a semicolon and the uri; a classification's puts
        // classification= before the uri.
        return U16(service_.BaseUrl() + ";" + std::to_string(uri));
    }
    std::u16string ClassificationLocation(std::int64_t uri) const {
        return U16(service_.BaseUrl() + ";classification=" + std::to_string(uri));
    }

    std::int64_t folderType_ = 0;
    std::int64_t documentType_ = 0;
    std::int64_t sapType_ = 0;
};

TEST_F(RepositoryQueryTest, ThePrefixChoosesTheSearch) {
    // The prefix is matched in any case and trimmed with the query, and the term is lowercased.
    // Record searches end in a star, while classification searches wrap the term in two. No prefix
    // searches records, emptyRecords also asks for RecordContents, and an empty term gives
    // title:*.
    const struct {
        const char16_t* query;
        const char* endpoint;
        std::string q;
        const char* properties;
    } cases[] = {
        {u"  Records=REPorts ", "SearchRecordTitles", std::string("title:reports*") + kNotDocuments,
         "title,RecordRecordType"},
        {u"emptyRecords=Rep", "SearchRecordTitles", std::string("title:rep*") + kNotDocuments,
         "title,RecordRecordType,RecordContents"},
        {u"CLASSIFICATION=Fin", "SearchClassificationTitles", "title:*fin*", "title,Name"},
        {u"Rep", "SearchRecordTitles", std::string("title:rep*") + kNotDocuments,
         "title,RecordRecordType"},
        {u"records=", "SearchRecordTitles", std::string("title:*") + kNotDocuments,
         "title,RecordRecordType"},
    };
    for (const auto& c : cases) {
        service_.ClearRequests();
        Rows(c.query, 7);
        const auto searches = Searches();
        ASSERT_EQ(searches.size(), 1u) << platform::Utf16ToUtf8(c.query);
        EXPECT_EQ(searches[0].endpoint, c.endpoint);
        EXPECT_EQ(searches[0].Query("q"), c.q);
        EXPECT_EQ(searches[0].Query("properties"), c.properties);
        EXPECT_EQ(searches[0].Query("format"), "json");
        EXPECT_EQ(searches[0].Query("pageSize"), "7");
        EXPECT_EQ(searches[0].query.size(), 4u) << "q, properties, format and pageSize only";
    }
}

TEST_F(RepositoryQueryTest, TheTermArrivesAsTyped) {
    // Each term arrives as typed apart from lowercasing once the query string is decoded, with é
    // as its UTF-8 bytes. The default maximum of 100 sets the page size.
    const struct {
        const char16_t* term;
        std::string decoded;
    } cases[] = {
        {u"R&D", "r&d"},
        {u"#1 plan", "#1 plan"},
        {u"c++", "c++"},
        {u"50%", "50%"},
        {u"a=b;c", "a=b;c"},
        {u"\"quoted\"", "\"quoted\""},
        {u"Caf\u00E9", "caf\xC3\xA9"},
        {u"re*ts", "re*ts"},
    };
    for (const auto& c : cases) {
        service_.ClearRequests();
        Rows(std::u16string(u"classification=") + c.term);
        const auto searches = Searches();
        ASSERT_EQ(searches.size(), 1u) << c.decoded;
        EXPECT_EQ(searches[0].Query("q"), "title:*" + c.decoded + "*") << c.decoded;
        EXPECT_EQ(searches[0].Query("pageSize"), "100") << c.decoded;
        EXPECT_EQ(searches[0].query.size(), 4u) << c.decoded;
    }
}

TEST_F(RepositoryQueryTest, RecordRowsNameTheRecordAndItsType) {
    // The tab and newline in this title become spaces in its row, so they cannot break the columns
    // or rows.
    const std::int64_t reports = AddRecord("Reports\t2023\nfinal", folderType_);
    const std::int64_t archive = AddRecord("reports archive", folderType_);
    // Neither this Document record nor the SAP one is listed, and Budget does not match.
    AddRecord("Report draft", documentType_);
    AddRecord("Reports of SAP", sapType_);
    AddRecord("Budget", folderType_);
    EXPECT_EQ(Rows(u"records=report"),
              u"Reports 2023 final\t" + Location(reports) + u"\t" + Location(reports) +
                  u"\tFolder\tHPRM\n"
                  u"reports archive\t" +
                  Location(archive) + u"\t" + Location(archive) + u"\tFolder\tHPRM");
    EXPECT_EQ(Filter()._serviceUrl, U16(service_.BaseUrl())) << "the scope without its \"/\"";
}

TEST_F(RepositoryQueryTest, ARecordSearchLoadsTheCatalogue) {
    AddRecord("Reports", folderType_);
    Rows(u"records=rep");
    // A record search reads the record types through SearchRecordTypes; a classification search
    // sends its one request only.
    bool catalogue = false;
    for (const FakeServiceRequest& request : service_.Requests()) {
        catalogue = catalogue || request.endpoint == "SearchRecordTypes";
    }
    EXPECT_TRUE(catalogue);
    service_.ClearRequests();
    Rows(u"classification=rep");
    EXPECT_EQ(service_.Requests().size(), 1u) << "a classification search reads no catalogue";
}

// A record search of another server than the held repository's builds that server's catalogue
// and stores none of it: the repository keeps its own for the next sync. The held
// repository's server stores a rebuilt one as before.
TEST_F(RepositoryQueryTest, AQueryOfAnotherServerStoresNothingOnTheHeldRepository) {
    // Version 2 is configured while the held repository stores catalogue text at version 1, so a
    // query of its own server rebuilds and stores it.
    WriteSettings({"\"HPRMSync.CtInfoFromServerVer\"=dword:00000002"});
    const std::int64_t reports = AddRecord("Reports", folderType_);
    fakeservice::FakeServiceApi other;
    other.Model()->AddRecordType({.name = "Case", .containerLevel = 1, .usualBehaviour = "Folder"});
    TestPropertyMap* repository = TestPropertyMap::Create();
    // The filter holds this map; its calls are cleared so only the query's writes are checked.
    Filter()._repositoryMap = ILSPropertyMapPtr(repository, false);
    repository->SetStr(u"KIVO.WebServiceURL", U16(service_.BaseUrl() + "/"));
    repository->SetStr(u"CTInfo", u"<held/>");
    repository->SetNum(u"CTInfoVer", 1);
    repository->ClearCalls();

    std::optional<std::u16string> rows;
    EXPECT_EQ(Run(u"records=a", 10, rows, other.BaseUrl()), S_OK);
    bool built = false;
    for (const FakeServiceRequest& request : other.Requests()) {
        built = built || request.endpoint == "SearchRecordTypes";
    }
    EXPECT_TRUE(built) << "the other server's catalogue is built";
    // No put_ call reaches the held repository while another server is queried.
    for (const std::string& call : repository->Calls()) {
        EXPECT_FALSE(call.starts_with("put_")) << call;
    }
    EXPECT_EQ(repository->Str(u"CTInfo"), u"<held/>");
    EXPECT_EQ(repository->Num(u"CTInfoVer"), 1);
    EXPECT_TRUE(Filter()._parsedRecordTypes[1].parsed) << "asked for container types only";
    EXPECT_FALSE(Filter()._parsedRecordTypes[0].parsed);

    // The held server's own query rebuilds its catalogue and stores both text and version 2.
    EXPECT_EQ(Rows(u"records=rep"),
              u"Reports\t" + Location(reports) + u"\t" + Location(reports) + u"\tFolder\tHPRM");
    EXPECT_NE(repository->Str(u"CTInfo"), u"<held/>") << "the held server's catalogue is stored";
    EXPECT_EQ(repository->Num(u"CTInfoVer"), 2);
}

TEST_F(RepositoryQueryTest, ClassificationRowsHaveNoType) {
    // The match lies inside the title, and the row shows the name with an empty type column.
    const std::int64_t finance = AddClassification("Finance", "Accounting - Finance");
    AddClassification("Legal", "Legal");
    EXPECT_EQ(Rows(u"classification=counting"), u"Finance\t" + ClassificationLocation(finance) +
                                                    u"\t" + ClassificationLocation(finance) +
                                                    u"\t\tHPRM");
}

TEST_F(RepositoryQueryTest, TheFavouritesRowComesFirst) {
    const std::int64_t club = AddClassification("Club", "Favourites club");
    const std::int64_t favourites = AddRecord("Favorites 1", folderType_);
    const std::u16string base = U16(service_.BaseUrl());

    // The favourites row takes one of the five rows, so the search asks for four.
    EXPECT_EQ(Rows(u"classification=favourites", 5),
              u"Favorite Classifications\t" + base +
                  u";classification=ClassificationFavorites\tFavorites\tFavorites\tFavorites\n"
                  u"Club\t" +
                  ClassificationLocation(club) + u"\t" + ClassificationLocation(club) +
                  u"\t\tHPRM");
    EXPECT_EQ(Searches().back().Query("pageSize"), "4");

    // Without a prefix the record favourites row comes first instead.
    EXPECT_EQ(Rows(u"favorites", 5), u"Favorite Records\t" + base +
                                         u";RecordFavorites\tFavorites\tFavorites\tFavorites\n"
                                         u"Favorites 1\t" +
                                         Location(favourites) + u"\t" + Location(favourites) +
                                         u"\tFolder\tHPRM");
    EXPECT_EQ(Searches().back().Query("pageSize"), "4");
}

TEST_F(RepositoryQueryTest, TheMaximumCapsTheRows) {
    for (int i = 0; i < 10; ++i) {
        AddRecord("Favorites " + std::to_string(i), folderType_);
    }
    // With a maximum of 3 the page size is 3, or 2 with the favourites row. A maximum of 1 still
    // sends page size 1 and returns only the favourites row. Zero or below sends nothing and
    // answers an empty text with no favourites row.
    const struct {
        const char16_t* query;
        LONG maximum;
        std::size_t rows;      // 0: an empty text
        const char* pageSize;  // nullptr: nothing sent
        bool favouritesRow;
    } cases[] = {
        {u"fav", 3, 3, "3", false},     {u"favorites", 3, 3, "2", true},
        {u"fav", 1, 1, "1", false},     {u"favorites", 1, 1, "1", true},
        {u"fav", 0, 0, nullptr, false}, {u"favorites", -5, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        service_.ClearRequests();
        const std::u16string rows = Rows(c.query, c.maximum);
        const std::string label = platform::Utf16ToUtf8(c.query) + " " + std::to_string(c.maximum);
        // Rows are joined by newlines with none at the end, so n rows hold n - 1 newlines.
        const std::size_t count =
            rows.empty() ? 0 : std::count(rows.begin(), rows.end(), u'\n') + 1;
        EXPECT_EQ(count, c.rows) << label;
        EXPECT_EQ(rows.starts_with(u"Favorite Records\t"), c.favouritesRow) << label;
        const auto searches = Searches();
        // When nothing is sent, no request of any kind is made, the catalogue included.
        if (c.pageSize == nullptr) {
            EXPECT_TRUE(service_.Requests().empty()) << label;
        } else {
            ASSERT_EQ(searches.size(), 1u) << label;
            EXPECT_EQ(searches[0].Query("pageSize"), c.pageSize) << label;
        }
    }
}

TEST_F(RepositoryQueryTest, EmptyRecordsLeaveOutContainersWithContents) {
    // "Plans full" holds a record, so the empty-records search skips it and logs why.
    const std::int64_t full = AddRecord("Plans full", folderType_);
    AddRecord("Inside", documentType_, full);
    const std::int64_t empty = AddRecord("Plans empty", folderType_);
    EXPECT_EQ(Rows(u"emptyrecords=plans"),
              u"Plans empty\t" + Location(empty) + u"\t" + Location(empty) + u"\tFolder\tHPRM");
    EXPECT_TRUE(log_.Contains("Skipping result with contents"));
}

TEST_F(RepositoryQueryTest, NothingFoundIsAnEmptyText) {
    // No matches give an empty string, not a missing output.
    EXPECT_EQ(Rows(u"records=nothing"), u"");
}

TEST_F(RepositoryQueryTest, AFailingSearchWritesNoRows) {
    AddRecord("Reports", folderType_);
    service_.Fail("SearchRecordTitles", FakeFailure{.status = 500});
    std::optional<std::u16string> rows;
    // The query answers E_FAIL and leaves the output unset.
    EXPECT_EQ(Run(u"records=rep", 10, rows), E_FAIL);
    EXPECT_EQ(rows, std::nullopt);
}

TEST_F(RepositoryQueryTest, TheScopeIsCheckedByAskingForTheUser) {
    {
        auto model = service_.Model();
        // The current user is set so that the LocationMe request made by the scope check finds
        // one.
        model->currentUser = model->AddLocation({.name = "Alice Archer"}).uri;
    }
    const std::u16string scope = U16("  " + service_.BaseUrl() + "/ ");
    BstrOut valid;
    // Leading and trailing spaces are trimmed. The valid scope comes back with its slash while
    // _serviceUrl drops it, and one LocationMe request is the whole check.
    EXPECT_EQ(Filter().raw_ValidateScopeParameter(_bstr_t(scope.c_str()), &valid.value), S_OK);
    EXPECT_EQ(valid.Text(), U16(service_.BaseUrl() + "/"));
    EXPECT_EQ(Filter()._serviceUrl, U16(service_.BaseUrl()));
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(service_.Requests()[0].endpoint, "LocationMe");

    BstrOut blank;
    // Blank or null scopes are refused with E_INVALIDARG, and the output stays null.
    EXPECT_EQ(Filter().raw_ValidateScopeParameter(_bstr_t(u" \t"), &blank.value), E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Scope parameter cannot be empty"));
    EXPECT_EQ(Filter().raw_ValidateScopeParameter(nullptr, &blank.value), E_INVALIDARG);
    EXPECT_EQ(blank.value, nullptr);
}

TEST_F(RepositoryQueryTest, AScopeWhoseUserIsUnknownIsRefused) {
    const std::u16string scope = U16(service_.BaseUrl() + "/other");
    BstrOut valid;
    // The scope check finds no user, so the output stays null, yet _serviceUrl is already set to
    // the scope.
    EXPECT_EQ(Filter().raw_ValidateScopeParameter(_bstr_t(scope.c_str()), &valid.value),
              E_INVALIDARG);
    EXPECT_EQ(valid.value, nullptr);
    EXPECT_EQ(Filter()._serviceUrl, scope) << "set whatever follows";
}

TEST_F(RepositoryQueryTest, PromptRequirementAndResultLocation) {
    VARIANT_BOOL required = VARIANT_FALSE;
    // A scope parameter is required, and its prompt is fixed text.
    EXPECT_EQ(Filter().get_RequiresScopeParameter(&required), S_OK);
    EXPECT_EQ(required, VARIANT_TRUE);
    BstrOut prompt;
    EXPECT_EQ(Filter().raw_GetScopeParameterPrompt(&prompt.value), S_OK);
    EXPECT_EQ(prompt.Text(), u"Enter the web service address of the records repository:");
    BstrOut location;
    // The result location is handed back unchanged.
    EXPECT_EQ(Filter().raw_GetResultLocation(_bstr_t(u"u;5"), &location.value), S_OK);
    EXPECT_EQ(location.Text(), u"u;5");
    EXPECT_EQ(static_cast<ILSQueryRepository&>(Filter()).raw_unnamedA(), E_NOTIMPL);
}

TEST_F(RepositoryQueryTest, SettingsTurnPlainQueriesToClassificationTitles) {
    // DoClassificationSearch sends an unprefixed query to classification titles. With
    // UseClassfnNameForReposName off, the row is named by the title rather than by the
    // classification's name, unlike in ClassificationRowsHaveNoType.
    WriteSettings({"\"HPRMSync.DoClassificationSearch\"=dword:00000001",
                   "\"HPRMSync.UseClassfnNameForReposName\"=dword:00000000"});
    const std::int64_t finance = AddClassification("Finance", "Accounting - Finance");
    EXPECT_EQ(Rows(u"account"), u"Accounting - Finance\t" + ClassificationLocation(finance) +
                                    u"\t" + ClassificationLocation(finance) + u"\t\tHPRM");
    EXPECT_EQ(Searches().back().endpoint, "SearchClassificationTitles");
}

}  // namespace
