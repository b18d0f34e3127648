/*
 * Tests how the filter turns a record's enabled command ids into a permission mask string, and how
 * isItemReadOnly uses those masks. GeneratePermMaskForItem gets parsed JSON records of each
 * PermissionKind. With folder inheritance on, it reads the folder's ids once and keeps them in
 * _listing for later calls. GetEnabledCommandIds and isItemReadOnly query the fake service, whose
 * request log shows which record each call read and with which query. Locations are bare uris, or
 * the service URL followed by ";" and a record uri, a classification or a favorites name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/JsonText.h"
#include "tests/support/PermissionMasks.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testsupport::ParseJson;

using testsupport::kFullMask;
using testsupport::kReadOnlyMask;

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;

// Mask strings expected for partial rights, compared as text with the filter's output next to
// kFullMask and kReadOnlyMask.
constexpr const char16_t* kNoDelete = u"0x7FFFFFFFFFFFFFF7";
constexpr const char16_t* kNoEdit = u"0x7FFFFFFFFFFFFFFB";
constexpr const char16_t* kAddOnly = u"0x0000000000000002";

// Short names for the kinds passed to GeneratePermMaskForItem.
constexpr PermissionKind kDocument = PermissionKind::Document;
constexpr PermissionKind kEmail = PermissionKind::Email;
constexpr PermissionKind kContainer = PermissionKind::Container;
constexpr PermissionKind kClassification = PermissionKind::Classification;

// The default uri given to Mask; the container cases use this same value in RecordLastPartRecord
// to make the container its own last part.
constexpr LONGLONG kSelf = 8589934593LL;  // above 2^32

class PermissionsTest : public testsupport::HprmFilterTest {
protected:
    // Parses `json` and asks the filter for the mask of a record of `kind` with uri `uri`; no
    // request is needed unless inheritance is on.
    CStdStr Mask(const std::string& json, PermissionKind kind, LONGLONG uri = kSelf) {
        return Filter().GeneratePermMaskForItem(ParseJson(json), kind, uri);
    }

    // A record granted `commands`.
    std::int64_t AddRecord(std::vector<std::string> commands) {
        // Adds a record to the fake model and returns its uri, so the service can answer for it.
        return service_.Model()->AddRecord({.grantedCommands = std::move(commands)}).uri;
    }

    // The uris of the records the requests read, in order.
    std::vector<std::string> ReadRecords() const {
        std::vector<std::string> read;
        for (const FakeServiceRequest& request : service_.Requests()) {
            // The text after the last '/' is the record uri, for paths like Record/<uri>.
            read.push_back(request.path.substr(request.path.rfind('/') + 1));
        }
        return read;
    }

    // isItemReadOnly of `location`, with the mask set to "unchanged" first.
    std::pair<bool, CStdStr> ReadOnly(const CStdStr& location) {
        bool readOnly = false;
        // Presetting "unchanged" shows which locations leave the mask untouched.
        CStdStr mask = u"unchanged";
        EXPECT_EQ(Filter().isItemReadOnly(location, &readOnly, &mask), S_OK);
        return {readOnly, mask};
    }

    // The filter's service URL, used as the prefix of a full location.
    CStdStr Service() { return Filter()._serviceUrl; }
};

// For documents, check-in or check-out alone gives kNoDelete, Remove alone gives kNoEdit and all
// four ids give kFullMask. DropFile alone, an unknown id or an id in another case gives read-only.
// A container counts DropFile only when it has no last part or is its own last part. A finalized
// record is read-only whatever its ids, unless the date is null or cleared.
TEST_F(PermissionsTest, TheMaskOfEachKind) {
    const std::string all = R"("EnabledCommandIds": ["RecCheckOut", "RecCheckIn", "Remove",
                                                      "DropFile"])";
    const std::string finalized = R"("RecordDateFinalized": {"DateTime":
                                       "2024-01-02T03:04:05.0000000Z", "IsClear": false})";
    const struct {
        const char* name;
        std::string json;
        PermissionKind kind;
        const char16_t* mask;
    } cases[] = {
        {"document, all", "{" + all + "}", kDocument, kFullMask},
        {"document, check-in", R"({"EnabledCommandIds": ["RecCheckIn"]})", kDocument, kNoDelete},
        {"document, check-out", R"({"EnabledCommandIds": ["RecCheckOut"]})", kDocument, kNoDelete},
        {"document, remove", R"({"EnabledCommandIds": ["Remove"]})", kDocument, kNoEdit},
        {"document, drop file", R"({"EnabledCommandIds": ["DropFile"]})", kDocument, kReadOnlyMask},
        {"document, unknown id", R"({"EnabledCommandIds": ["Print"]})", kDocument, kReadOnlyMask},
        {"document, ids of another case", R"({"EnabledCommandIds": ["remove"]})", kDocument,
         kReadOnlyMask},
        {"document, none", R"({"EnabledCommandIds": []})", kDocument, kReadOnlyMask},
        {"document, no member", "{}", kDocument, kReadOnlyMask},
        {"e-mail of its own ids", "{" + all + "}", kEmail, kFullMask},
        {"container, last part elsewhere",
         R"({"EnabledCommandIds": ["Remove", "DropFile"], "RecordLastPartRecord": {"Uri": 5}})",
         kContainer, kNoEdit},
        {"container, last part itself",
         R"({"EnabledCommandIds": ["Remove", "DropFile"],
             "RecordLastPartRecord": {"Uri": 8589934593}})",
         kContainer, kFullMask},
        {"container, no last part", R"({"EnabledCommandIds": ["Remove", "DropFile"]})", kContainer,
         kFullMask},
        {"container, last part without uri",
         R"({"EnabledCommandIds": ["Remove", "DropFile"], "RecordLastPartRecord": null})",
         kContainer, kFullMask},
        {"container, drop file", R"({"EnabledCommandIds": ["DropFile"]})", kContainer, kNoDelete},
        {"container, drop file elsewhere",
         R"({"EnabledCommandIds": ["DropFile"], "RecordLastPartRecord": {"Uri": 5}})", kContainer,
         kReadOnlyMask},
        {"container, edit only", R"({"EnabledCommandIds": ["RecCheckOut", "RecCheckIn"]})",
         kContainer, kReadOnlyMask},
        {"classification, new record", R"({"EnabledCommandIds": ["NewRecord"]})", kClassification,
         kAddOnly},
        {"classification, none", R"({"EnabledCommandIds": []})", kClassification, kReadOnlyMask},
        {"finalized", "{" + all + "," + finalized + "}", kDocument, kReadOnlyMask},
        {"finalized container", "{" + all + "," + finalized + "}", kContainer, kReadOnlyMask},
        {"finalization null", "{" + all + R"(, "RecordDateFinalized": null})", kDocument,
         kFullMask},
        {"finalization cleared",
         "{" + all + R"(, "RecordDateFinalized": {"DateTime": "0001-01-01T00:00:00Z",
                                                   "IsClear": true}})",
         kDocument, kFullMask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mask(c.json, c.kind), c.mask);
    }
    // Without the inheritance setting, masks come from the JSON alone and no request is sent.
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_TRUE(log_.Contains("Unexpected enabled command: Print"));
    // The unknown id "Print" is logged, and so is the container's last-part decision.
    EXPECT_TRUE(log_.Contains("GeneratePermMaskForItem isContainerLatestPart: "));
}

// With MakeFinalizedDocReadOnly off, a finalized record follows its ids, and RecCheckOut with
// Remove is already the full mask.
TEST_F(PermissionsTest, FinalizedRecordsFollowTheirIdsWhenTheSettingIsOff) {
    WriteSettings({"\"HPRMSync.MakeFinalizedDocReadOnly\"=dword:00000000"});
    EXPECT_EQ(Mask(R"({"EnabledCommandIds": ["RecCheckOut", "Remove"],
                       "RecordDateFinalized": {"DateTime": "2024-01-02T03:04:05Z",
                                               "IsClear": false}})",
                   kDocument),
              kFullMask);
}

// With InheritDocPermFromFolder on and _folderUri set, documents and e-mails without ids of their
// own take the folder's ids. Those ids are read once and kept in _listing.folderCommandIds, while
// a container reads its own record. The folder's NewRecord is outside the four selected ids, so it
// is not kept.
TEST_F(PermissionsTest, DocumentsInheritTheFolderIdsWithOneRequestPerListing) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001"});
    EXPECT_TRUE(GetInheritDocPermFromFolder());
    const std::int64_t folder = AddRecord({"RecCheckOut", "Remove", "NewRecord"});
    const std::int64_t container = AddRecord({"Remove", "DropFile"});
    Filter()._folderUri = CStdStr(std::to_string(folder));

    EXPECT_EQ(Mask("{}", kDocument), kFullMask);
    // Inherited by an e-mail, the same folder ids give kNoEdit instead of kFullMask.
    EXPECT_EQ(Mask("{}", kEmail), kNoEdit) << "an inherited e-mail is not edited";
    EXPECT_EQ(Mask(R"({"EnabledCommandIds": ["RecCheckIn"]})", kEmail), kNoDelete) << "its own ids";
    EXPECT_EQ(Mask("{}", kContainer, container), kFullMask) << "a container asks for its own";
    // A classification inherits nothing and, with no ids, is read-only.
    EXPECT_EQ(Mask("{}", kClassification), kReadOnlyMask);
    EXPECT_TRUE(Filter()._listing.folderCommandIdsFetched);
    EXPECT_EQ(Filter()._listing.folderCommandIds,
              (std::vector<CStdStr>{u"RecCheckOut", u"Remove"}));
    // Only two reads, the folder and then the container: the document and e-mail calls after the
    // first used the cached folder ids.
    EXPECT_EQ(ReadRecords(),
              (std::vector<std::string>{std::to_string(folder), std::to_string(container)}));
    const FakeServiceRequest first = service_.Requests().front();
    EXPECT_EQ(first.Query("properties"), "EnabledCommandIds");
    EXPECT_EQ(first.Query("cid_SelectedIds"), "RecCheckOut,RecCheckIn,Remove,DropFile");
    EXPECT_EQ(first.Query("format"), "json");

    // A folder that grants check-out only: documents may edit, inherited e-mails may not.
    Filter()._listing.folderCommandIds = {u"RecCheckOut"};
    EXPECT_EQ(Mask("{}", kDocument), kNoDelete);
    EXPECT_EQ(Mask("{}", kEmail), kReadOnlyMask);

    // In a classification nothing is inherited.
    Filter()._listing.isClassificationFolder = true;
    EXPECT_EQ(Mask("{}", kDocument), kReadOnlyMask);
    // Still two requests: the changed ids were taken from the cache, not read again.
    EXPECT_EQ(service_.Requests().size(), 2u);
}

// Without _folderUri, an inheriting e-mail reads its own record on every call, two requests for
// two calls, and nothing is cached.
TEST_F(PermissionsTest, WithoutAFolderUriADocumentAsksForItsOwnIds) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001"});
    const std::int64_t email = AddRecord({"RecCheckOut", "Remove"});
    EXPECT_EQ(Mask("{}", kEmail, email), kFullMask) << "not inherited";
    EXPECT_EQ(Mask("{}", kEmail, email), kFullMask);
    EXPECT_FALSE(Filter()._listing.folderCommandIdsFetched);
    EXPECT_EQ(service_.Requests().size(), 2u);

    // A folder target that is no record uri is refused before any request.
    Filter()._folderUri = u"RecordFavorites";
    service_.ClearRequests();
    // The check happens before any request, and the fetched flag stays false.
    EXPECT_EQ(ThrownBareHResult([&] { Mask("{}", kDocument); }), E_INVALIDARG);
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_FALSE(Filter()._listing.folderCommandIdsFetched);
}

// GetEnabledCommandIds appends to `ids` instead of replacing it; of the granted ids, only
// RecCheckIn and DropFile are among the selected four, so NewRecord is dropped.
TEST_F(PermissionsTest, EnabledCommandIdsAndTheirFailures) {
    const std::int64_t record = AddRecord({"DropFile", "RecCheckIn", "NewRecord"});
    std::vector<CStdStr> ids{u"kept"};
    Filter().GetEnabledCommandIds(record, ids);
    EXPECT_EQ(ids, (std::vector<CStdStr>{u"kept", u"RecCheckIn", u"DropFile"}));

    // A reply without results is E_FAIL, logged with the uri.
    service_.Fail("ReadObject", FakeFailure{.status = 200, .body = R"({"Results": []})"});
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetEnabledCommandIds(record, ids); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("GetEnabledCommandIds failed for uri:" + std::to_string(record)));
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetEnabledCommandIds(kSelf + 100, ids); }), E_FAIL)
        << "an unknown record";
    // The failed calls added nothing to `ids`.
    EXPECT_EQ(ids.size(), 3u);
}

// With UseAllowedAccessControls on, the three ids come from the four allowed controls, given in
// mixed case. The request asks for AllowedAccessControls without the command id selection.
TEST_F(PermissionsTest, AllowedAccessControlsStandForCommandIds) {
    WriteSettings({"\"HPRMSync.UseAllowedAccessControls\"=dword:00000001"});
    const std::int64_t record =
        service_.Model()
            ->AddRecord({.grantedCommands = {"RecCheckOut", "Remove"},
                         .allowedAccessControls = {"updatedocument", "DESTROYRECORD",
                                                   "ViewMetadata", "AddContents"}})
            .uri;
    std::vector<CStdStr> ids;
    Filter().GetEnabledCommandIds(record, ids);
    EXPECT_EQ(ids, (std::vector<CStdStr>{u"RecCheckOut", u"Remove", u"DropFile"}));
    EXPECT_EQ(service_.Requests().back().Query("properties"), "AllowedAccessControls");
    EXPECT_FALSE(service_.Requests().back().HasQuery("cid_SelectedIds"));

    // The mask of a uri always asks for the command ids.
    EXPECT_EQ(Filter().GetPermMaskForUri(CStdStr(std::to_string(record)), kDocument), kFullMask);
    // GetPermMaskForUri went back to asking for EnabledCommandIds, whose RecCheckOut and Remove
    // give the full mask.
    EXPECT_EQ(service_.Requests().back().Query("properties"), "EnabledCommandIds");
}

// Masks already in _listing.childPermMasks answer isItemReadOnly without a request, found by id
// with or without the service prefix. The top classification, in any case, is read-only with
// kReadOnlyMask. Favorites locations are read-only and leave the mask as it was.
TEST_F(PermissionsTest, ReadOnlyFromTheListedMasks) {
    Filter()._listing.childPermMasks = {
        {u"42", kFullMask}, {u"43", kReadOnlyMask}, {u"classification=5", kAddOnly}};
    const struct {
        CStdStr location;
        bool readOnly;
        CStdStr mask;
    } cases[] = {
        {u"42", false, kFullMask},
        {u"43", true, kReadOnlyMask},
        {Service() + u";42", false, kFullMask},
        {Service() + u";classification=5", false, kAddOnly},
        {Service() + u";classification=top", true, kReadOnlyMask},
        {Service() + u";classification=TOP", true, kReadOnlyMask},
        {Service() + u";RecordFavorites", true, u"unchanged"},
        {Service() + u";classification=ClassificationFavorites", true, u"unchanged"},
        {u"RecordFavorites", true, u"unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.location));
        const auto [readOnly, mask] = ReadOnly(c.location);
        EXPECT_EQ(readOnly, c.readOnly);
        EXPECT_EQ(mask, c.mask);
    }
    EXPECT_TRUE(service_.Requests().empty());
}

// Locations without a listed mask are read from the service, one request each. Records use
// Record/<uri> and ask for EnabledCommandIds; classifications use Classification/<uri>, ask also
// for Name and Uri, and select only NewRecord. The closed classification, granted nothing, is
// read-only.
TEST_F(PermissionsTest, ReadOnlyByRequest) {
    std::int64_t document = 0;
    std::int64_t folder = 0;
    std::int64_t open = 0;
    std::int64_t closed = 0;
    {
        auto model = service_.Model();
        document = model->AddRecord({.grantedCommands = {"Remove"}}).uri;
        folder = model->AddRecord({.isContainer = true, .grantedCommands = {"DropFile"}}).uri;
        open = model->AddClassification({.name = "Open", .grantedCommands = {"NewRecord"}}).uri;
        closed = model->AddClassification({.name = "Closed"}).uri;
    }
    const auto text = [](std::int64_t uri) { return CStdStr(std::to_string(uri)); };
    const struct {
        CStdStr location;
        bool readOnly;
        const char16_t* mask;
        std::string path;
    } cases[] = {
        {text(document), false, kNoEdit, "Record/" + std::to_string(document)},
        {Service() + u";" + text(folder), false, kNoDelete, "Record/" + std::to_string(folder)},
        {Service() + u";classification=" + text(open), false, kAddOnly,
         "Classification/" + std::to_string(open)},
        {Service() + u";classification=" + text(closed), true, kReadOnlyMask,
         "Classification/" + std::to_string(closed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Clearing first leaves only this location's request in the log.
        service_.ClearRequests();
        const auto [readOnly, mask] = ReadOnly(c.location);
        EXPECT_EQ(readOnly, c.readOnly);
        EXPECT_EQ(mask, c.mask);
        const auto requests = service_.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/HPRMServiceAPI/" + c.path);
        // rfind from position 0 tests whether the path starts with "Classification".
        const bool classification = c.path.rfind("Classification", 0) == 0;
        EXPECT_EQ(requests[0].Query("properties"),
                  classification ? "Name,Uri,EnabledCommandIds" : "EnabledCommandIds");
        EXPECT_EQ(requests[0].Query("cid_SelectedIds"),
                  classification ? "NewRecord" : "RecCheckOut,RecCheckIn,Remove,DropFile");
    }
}

// A reply without results or a 500 reaches the caller as E_FAIL.
TEST_F(PermissionsTest, ReadOnlyFailuresReachTheCaller) {
    const std::int64_t document = AddRecord({"Remove"});
    bool readOnly = false;
    CStdStr mask;
    service_.Fail("ReadObject", FakeFailure{.status = 200, .body = R"({"Results": []})"});
    EXPECT_EQ(ThrownBareHResult([&] {
                  Filter().isItemReadOnly(CStdStr(std::to_string(document)), &readOnly, &mask);
              }),
              E_FAIL);
    EXPECT_TRUE(
        log_.Contains("Failed to retrieve IsRecordReadOnly for uri:" + std::to_string(document)));
    service_.Fail("ReadObject", FakeFailure{.status = 500});
    EXPECT_EQ(ThrownBareHResult([&] {
                  Filter().isItemReadOnly(CStdStr(std::to_string(document)), &readOnly, &mask);
              }),
              E_FAIL);
    service_.ClearRequests();
    // An id that is not a number, an empty classification, a negative id or a leading blank is
    // refused with E_INVALIDARG before any request.
    for (const CStdStr& location : std::vector<CStdStr>{
             Service() + u";abc", Service() + u";classification=", Service() + u";-1", u" 5"}) {
        SCOPED_TRACE(WideToAnsi(location));
        EXPECT_EQ(ThrownBareHResult([&] { Filter().isItemReadOnly(location, &readOnly, &mask); }),
                  E_INVALIDARG);
    }
    // None of the refused locations reached the service.
    EXPECT_TRUE(service_.Requests().empty());
}

}  // namespace
