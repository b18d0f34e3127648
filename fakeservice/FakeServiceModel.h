#pragma once
// The repository behind the fake ServiceAPI: records, record types, locations and
// classifications, each with a few typed fields and any further properties in the
// ServiceAPI's reply shapes; field and property definitions. New uris lie
// above 2^32, as in real repositories. The fake reads and changes the model only under its
// lock (FakeServiceApi::Model).
//
// To model more, add typed fields (and their rendering in FakeServiceObjects.cpp) or put
// properties, already in reply shape, into `properties`: they are answered as they stand and
// take precedence over the typed fields. The JSON posts to "Record" store what they set
// there ("RecordAssignee", "AccessControlList"); the multipart posts (uploads) make records
// and revisions with their documents. The model also holds the database and the
// user the service sees.

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakeservice {

// Properties by ServiceAPI name, in reply shape ({"Value": ...}, a date or a reference object).
using FakeProperties = std::map<std::string, Json::Value>;

struct FakeRecordType {
    std::int64_t uri = 0;  // 0: AddRecordType hands out a new one
    std::string name{};
    int containerLevel = 0;  // "RecordTypeLevel"
    bool containerLevelInclusive = false;
    std::string usualBehaviour = "Document";  // "RecordTypeUsualBehaviour"
    FakeProperties properties{};
    // "DataEntryFormDefinition", answered as it stands; null: the member is left out.
    Json::Value dataEntryForm{};
    // "RecordTypeContainerRule" is "ByLevelInclusive" when `containerLevelInclusive`, else
    // "ByLevel".
};

struct FakeRecord {
    std::int64_t uri = 0;         // 0: AddRecord hands out a new one
    std::int64_t recordType = 0;  // uri of its record type
    std::string title{};
    std::string number{};
    std::int64_t container = 0;       // uri of the container record; 0: none
    std::int64_t classification = 0;  // uri of the classification it is filed in; 0: none
    bool isContainer = false;
    // UTC texts such as "2024-04-10T13:00:00Z"; empty: not set (a cleared date).
    std::string dateCreated{};
    std::string dateLastUpdated{};
    // User-defined fields go under "Fields"; "AccessControlList" is kept here.
    FakeProperties properties{};
    // The command ids the user may run; "EnabledCommandIds" answers those of
    // "cid_SelectedIds" that are here, in the order asked.
    std::vector<std::string> grantedCommands{};
    std::vector<std::string> allowedAccessControls{};  // "AllowedAccessControls"
    // The electronic document ("RecordIsElectronic" tells whether there is one); uploads set
    // it, "Record/<uri>/file/document" answers it.
    std::optional<std::string> document{};
    std::int64_t lastPart = 0;  // uri of "RecordLastPartRecord"; 0: none
    int revisions = 0;          // revisions uploaded to the record
    // The documents of its earlier revisions, by revision number; `document` is the current
    // one's ("RecordRevisionNumber", 1 when it has none). Each revision kept them.
    std::map<int, std::string> earlierDocuments{};
    // What the record searches find it by: the user's favourites ("favorite"), and the client
    // and matter records it belongs to ("clientRecord:<uri>", "matterRecord:<uri>"). 0: its
    // container when that container's record type has the usual behaviour "Client" ("Matter"),
    // else none (FakeModel::ClientOf, MatterOf), so that a record moved out leaves it.
    bool favorite = false;
    std::int64_t client = 0;
    std::int64_t matter = 0;
    // The user may not delete it: the service refuses its delete, as it does for a record
    // finalized ("RecordDateFinalized" set) or checked out to another user.
    bool deleteDenied = false;
};

struct FakeLocation {
    std::int64_t uri = 0;         // 0: AddLocation hands out a new one
    std::string name{};           // "LocationFormattedName", the NameString of references
    std::string loginName{};      // "LocationLogsInAs"
    std::string type = "Person";  // "LocationTypeOfLocation"
    FakeProperties properties{};
};

struct FakeClassification {
    std::int64_t uri = 0;         // 0: AddClassification hands out a new one
    std::string name{};           // "ClassificationName"
    FakeProperties properties{};  // "DefaultAccessControlList", "Url" and others, in reply shape
    std::vector<std::string> grantedCommands{};  // as a record's: "NewRecord"
    // What the classification searches find it by: its parent ("parent:<uri>"; 0: a top-level
    // one, "top") and the user's favourites ("favorite").
    std::int64_t parent = 0;
    bool favorite = false;
};

// The one database of the service ("Database?q=all").
struct FakeDatabase {
    std::string id = "45";                    // "DatabaseId"
    std::string name = "Records";             // "DatabaseName"
    bool documentsOnlyWithinFolders = false;  // "DatabaseDocumentsOnlyWithinFolders"
    // "DatabaseClosedContainer" ("Prevent" and others) and "DatabaseFileIntoClosedContainers";
    // unset: the member is left out.
    std::optional<std::string> closedContainer{};
    std::optional<bool> fileIntoClosedContainers{};
};

// A field definition: a user-defined field and the record types that use it.
struct FakeFieldDefinition {
    std::int64_t uri = 0;  // 0: AddFieldDefinition hands out a new one
    std::string name{};    // "FieldDefinitionName"
    std::string usedBy{};  // "FieldDefinitionIsUsedByRecordTypes": names, comma-separated
    FakeProperties properties{};
};

// One "PropertyOrFieldDef" of the property-definitions reply; unset members are left out.
struct FakePropertyDefinition {
    std::string id{};                       // "Id"
    std::optional<std::string> caption{};   // "Caption"
    std::optional<std::string> isAField{};  // "IsAField", such as "true" or "False"
    std::string format = "String";          // "PFFormat"
    std::optional<int> length{};            // "Property/Length"
    std::optional<bool> readOnly{};         // "Property/IsReadOnly"
};

// A record removed from a container record (by a delete or a move out), and when.
struct FakeRemoval {
    std::int64_t container = 0;
    std::int64_t uri = 0;
    std::string time{};  // UTC text such as "2024-05-03T09:00:00Z"
};

class FakeModel {
public:
    // The first uri handed out: above 2^32.
    static constexpr std::int64_t kFirstUri = (std::int64_t{1} << 32) + 1;

    // A uri not handed out before.
    std::int64_t NewUri() { return nextUri_++; }

    // Add (or replace, by uri) an object; a uri of 0 becomes a new one.
    FakeRecordType& AddRecordType(FakeRecordType type);
    FakeRecord& AddRecord(FakeRecord record);
    FakeLocation& AddLocation(FakeLocation location);
    FakeClassification& AddClassification(FakeClassification classification);
    FakeFieldDefinition& AddFieldDefinition(FakeFieldDefinition definition);

    // The object of `type` ("Record", "RecordType", "Location", "Classification",
    // "FieldDefinition") with `uri` in reply shape: "TrimType", "Uri" and each of
    // `properties` that it has. Null when there is none.
    Json::Value Object(std::string_view type, std::int64_t uri,
                       const std::vector<std::string>& properties) const;
    // The location that `text` names: a location uri, a login name or a formatted name
    // (letter case aside); null when none does.
    const FakeLocation* FindLocation(const std::string& text) const;
    // The command ids of the record or classification `uri` among `selected`, in that order;
    // null when there is no such object.
    Json::Value EnabledCommandIds(std::string_view type, std::int64_t uri,
                                  const std::vector<std::string>& selected) const;
    // Object() as a request asks for it: when `properties` name "EnabledCommandIds" and the
    // object stores none, those of `selected` (the request's "cid_SelectedIds") are added.
    Json::Value Answer(std::string_view type, std::int64_t uri,
                       const std::vector<std::string>& properties,
                       const std::vector<std::string>& selected) const;
    // Every property the record `uri` has: its typed fields and its stored properties.
    std::vector<std::string> RecordPropertyNames(std::int64_t uri) const;
    // The UTC text one step (a second, or `stampStep`) after the newest stamp of the model, the
    // records' last updates and the removals' times (of "2024-03-04T09:00:00Z" when there is
    // none), so that incremental searches ("updated>=") never tie and a removal is newer than
    // what was there before it.
    std::string NextUpdateStamp() const;
    // Removes record `uri` and what it contains, each kept among `removals` at RemovalStamp();
    // the time of the removal.
    std::string Remove(std::int64_t uri);
    // Record `uri` is updated now: its "DateLastUpdated" becomes NextUpdateStamp().
    void Touch(std::int64_t uri);
    // Record `uri` moves into the container record `container`; its leaving the container it
    // was in is kept among `removals` at RemovalStamp(), as a delete's is. Its update time is
    // the caller's.
    void Move(std::int64_t uri, std::int64_t container);
    // The client (matter) record that `record` belongs to: its own `client` (`matter`) when
    // set, else its container when that is of the usual behaviour "Client" ("Matter"); 0 for
    // none.
    std::int64_t ClientOf(const FakeRecord& record) const;
    std::int64_t MatterOf(const FakeRecord& record) const;

    std::map<std::int64_t, FakeRecordType> recordTypes;
    std::map<std::int64_t, FakeRecord> records;
    std::map<std::int64_t, FakeLocation> locations;
    std::map<std::int64_t, FakeClassification> classifications;
    FakeDatabase database;
    // The location of the user the service sees ("Location/me"); 0: none, no results.
    std::int64_t currentUser = 0;
    std::map<std::int64_t, FakeFieldDefinition> fieldDefinitions;
    // In the order of the property-definitions reply.
    std::vector<FakePropertyDefinition> propertyDefinitions;
    // Uploads (multipart posts to "Record"): whether a new record keeps the document it came
    // with (false: it is made without, not electronic), and the "DateLastUpdated" that an
    // upload gives its record (empty: NextUpdateStamp()).
    bool uploadsKeepDocuments = true;
    // An outage of the document store, from the record `storeDownFrom` on (0: none): a new
    // document's upload makes its record all the same and is answered with the service's own
    // 500, as is every read of the document of a record made since (its uri not below that).
    std::int64_t storeDownFrom = 0;
    // Starts such an outage: the records made from now on are the outage's.
    void StoreDown() { storeDownFrom = nextUri_; }
    std::string uploadTime = "2024-05-02T10:15:30Z";
    // The stamp of the next upload.
    std::string UploadStamp() const { return uploadTime.empty() ? NextUpdateStamp() : uploadTime; }
    // Unset: the model's stamps are a second apart, in whole seconds ("...:05Z"). Set: this
    // step apart, each written with seven fraction digits ("...:05.2500000Z"), as the service
    // writes them, so that changes can fall within one second.
    std::optional<std::chrono::microseconds> stampStep{};
    // The records that deletes and moves removed from containers ("ContentRemovals"), and the
    // time a removal records (empty: NextUpdateStamp()).
    std::vector<FakeRemoval> removals;
    std::string removalTime = "2024-05-03T09:00:00Z";
    std::string RemovalStamp() const {
        return removalTime.empty() ? NextUpdateStamp() : removalTime;
    }
    // The body (JSON) that the soft-delete endpoint answers.
    std::string softDeleteReply = "[]";
    // How the searches page (FakeServicePaging.h): at most this many results per page whatever
    // "pageSize" asks (0: as asked), and "HasMoreItems" true on every page.
    std::int64_t maxPageSize = 0;
    bool alwaysSaysMore = false;
    // Dates are answered with a seven-digit fraction ("...:00.0000000Z"; a stored fraction is
    // kept), or without one ("...:00Z").
    bool datesWithFraction = true;
    // Texts replaced in the body of every endpoint's reply, in order (what, with), so that a
    // test can answer what the model cannot hold, such as the escape of a lone UTF-16
    // surrogate ("\\ud800") that a service may send in a record's text.
    std::vector<std::pair<std::string, std::string>> replyEdits;

private:
    template <class Entry>
    Entry& Add(std::map<std::int64_t, Entry>& entries, Entry entry);

    std::int64_t nextUri_ = kFirstUri;
};

// A small repository: a document and a folder record type, a folder record holding one
// document, and a person. Their uris, for the tests.
struct FakeSample {
    std::int64_t documentType = 0;
    std::int64_t folderType = 0;
    std::int64_t folder = 0;
    std::int64_t document = 0;
    std::int64_t person = 0;
};
FakeSample SeedSample(FakeModel& model);

// The revision number of `record`: its "RecordRevisionNumber", 1 when it has none.
int RevisionNumberOf(const FakeRecord& record);
// A new revision of `record` holding `content`: the current document is kept among the
// earlier ones (when there is one) and the revision number goes up by one. Its dates are the
// caller's.
void ReviseRecord(FakeRecord& record, std::string content);

// The UTC text one second after `stamp` ("2024-04-10T13:00:00Z", or with a fraction, which it
// keeps); `stamp` when it is no such text.
std::string OneSecondAfter(const std::string& stamp);

}  // namespace fakeservice
