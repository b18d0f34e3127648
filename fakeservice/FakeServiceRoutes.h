#pragma once
// The fake ServiceAPI's endpoints. To add one: write its handler in a source file of its
// family (FakeService<Family>.cpp), declare it below and add its route to the list in
// FakeServiceRoutes.cpp.
//
// A route's pattern is the path below the prefix, segments separated by "/": a literal
// segment matches in any case, "{name}" matches any one segment and hands it, decoded, to the
// handler as params["name"]. The first route in the list whose method and pattern match, and
// whose filter (when it has one) accepts the request, takes it. A handler runs with the fake's lock
// held and answers with a reply; an exception it throws becomes a 500 with an HPRM error body.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "fakeservice/FakeServiceRequest.h"
#include "fakeservice/ScriptedHttpReply.h"

namespace fakeservice {

struct FakeServiceCall {
    const FakeServiceRequest& request;
    const std::map<std::string, std::string>& params;
    FakeModel& model;
};

using FakeServiceHandler = ScriptedHttpReply (*)(const FakeServiceCall& call);
using FakeServiceFilter = bool (*)(const FakeServiceRequest& request);

struct FakeRoute {
    const char* endpoint;  // the name that failures and the record use
    const char* method;    // as on the request line ("GET", "POST")
    const char* pattern;
    FakeServiceHandler handler;
    // When set, the route takes only the requests it accepts (by their query, say); the
    // others go on to the routes below.
    FakeServiceFilter accepts = nullptr;
};

// Every route, in the order they are tried.
const std::vector<FakeRoute>& FakeServiceRoutes();

// ---- Handlers, by family ----

// FakeServiceObjects.cpp: "GET <ObjectType>/<uri>?properties=<list>": the listed properties
// of one object of the model; MissingObjectReply for an unknown type or uri.
ScriptedHttpReply ReadObject(const FakeServiceCall& call);

// FakeServiceDatabase.cpp: "GET Database?q=all&properties=<list>": the model's database
// ("DatabaseId", "DatabaseName", "DatabaseDocumentsOnlyWithinFolders") as one result.
ScriptedHttpReply ReadDatabase(const FakeServiceCall& call);

// FakeServiceLocations.cpp: "GET Location/me?properties=<list>": the model's current user as
// one result, none when it has none. "GET Location?q=<query>&properties=<list>&pageSize=<n>
// &start=<i>": the locations that match a query of terms Prop:"value" joined by " or " (a
// term matches when the location's property "Value" equals the value, letter case aside; in
// a value, every character up to the next double quote stands as it is: no escapes), paged
// from start 1; 400 for a query of another form.
//
// Every search paged by "start" and "pageSize" pages as FakeServicePaging.h says (the
// model's maximum page size, a server that always says more).
ScriptedHttpReply ReadCurrentUser(const FakeServiceCall& call);
ScriptedHttpReply SearchLocations(const FakeServiceCall& call);

// FakeServiceRecordPosts.cpp: "POST Record" with a JSON object body naming the record by
// "Uri": renames it and sets its edited fields (UpdateRecordFields), sets "RecordAssignee" (a
// location uri, login name or formatted name; 400 when none matches; "" clears it) and
// "AccessControlList" (an object, stored as sent; 400 for another value) on the model; an
// assignee moves "DateLastUpdated" on as a revision does; answers the record with the
// properties the query's "properties" names. 404 for an unknown record, 400 for a body that is not
// a JSON object. A multipart body goes to PostRecordForm, a form body to PostServiceAction; any
// other body is answered 415.
ScriptedHttpReply PostRecord(const FakeServiceCall& call);
// FakeServiceRecordMoves.cpp: the post's "RecordContainer" (a uri): the record moves into that
// container record (FakeModel::Move, which keeps its leaving the container it was in among the
// removals); an HPRM error reply (404) when there is no such record.
std::optional<ScriptedHttpReply> MoveRecord(FakeModel& model, FakeRecord& record,
                                            const Json::Value& container);

// FakeServiceRecordUpdates.cpp: the post's "RecordTitle" (the record's title), other text
// members (stored as properties) and "Fields" ({name: {"Value": text}}, stored as user-defined
// fields); a 400 reply for a member of another shape.
std::optional<ScriptedHttpReply> UpdateRecordFields(FakeRecord& record, const Json::Value& body);

// FakeServiceRecordRemovals.cpp: "POST Record/<uri>/Delete" with the form body
// "DeleteRecordDeleteContents=true": removes the record and everything it contains, each
// removal kept in FakeModel::removals (at FakeModel::RemovalStamp()); 404 for an unknown record,
// 400 for another body; a 500 with the service's error for a record it may not delete
// (DeletionRefusal: finalized, checked out to another user, not the user's to delete).
// "POST SoftDelete": answers FakeModel::softDeleteReply as JSON, changing nothing.
// "GET Record?q=uri:<container>&trimType=Record&propertyValue=Raw
// &customFieldParameters={ContentRemovals_AfterThisDate:<UTC date>}&properties=ContentRemovals"
// (the route takes the requests for "ContentRemovals" only): one result, the container with
// the uris removed from it after the date (a "Z" on either side aside); no result for an
// unknown container; 400 for a request of another form.
ScriptedHttpReply DeleteRecord(const FakeServiceCall& call);
ScriptedHttpReply SoftDeleteRecord(const FakeServiceCall& call);
ScriptedHttpReply ReadContentRemovals(const FakeServiceCall& call);
bool IsContentRemovalsRead(const FakeServiceRequest& request);

// FakeServiceTitleSearch.cpp: the title searches, as a server decodes them. "GET
// Classification?q=title:*<term>*&properties=<list>&pageSize=<n>": the classifications whose
// title ("ClassificationTitle" among their properties, else their name) contains the term;
// "GET Record?q=title:<term>* and not type:[behaviour:document] and not
// type:[behaviour:"SAP Document"]&properties=<list>&pageSize=<n>": the records whose title
// begins with the term and whose record type's behaviour is neither. Letter case aside (ASCII);
// in uri order; "title" names the title property and "Name" the classification's name;
// "RecordContents" is "" for an empty container, else "<n> records" (a stored value stands).
// The routes take only queries that begin with "title:".
ScriptedHttpReply SearchClassificationTitles(const FakeServiceCall& call);
ScriptedHttpReply SearchRecordTitles(const FakeServiceCall& call);
bool IsTitleSearch(const FakeServiceRequest& request);

// FakeServiceDocuments.cpp: "POST Record" with a multipart/form-data body, split by the
// boundary of its Content-Type (a field value may end in extra line breaks, and a field with
// an empty value may run straight into the next delimiter line). With a "Uri" part: a new
// revision of that record, its document the "Files" part; without: a new record in
// "RecordContainer" (or "RecordClassification") with "RecordTitle" (or "RecordTypedTitle",
// stored without blanks at either end, as the service stores a title),
// "RecordRecordType", "RecordNotes", "RecordAssignee" (as the JSON post takes it) and every
// other part but "properties", "format", "Continue" and "RecordFinalizeOnSave" as a
// user-defined field, keeping its document unless FakeModel::uploadsKeepDocuments is false; the
// new record's "RecordCreator" is the current user (when there is one) and a document's
// "RecordExtension" that of its file name. A form without a "Files" part but with "Continue"
// makes a new container record (a folder).
// A revision moves its record's "DateLastUpdated" on (to FakeModel::UploadStamp(), or a second
// after the record's own when that is not later) and its "RecordRevisionNumber" (when it has
// one) up by one. Answers the record with "Uri", "RecordIsElectronic" and "DateLastUpdated".
// 400 for a form that does not parse or lacks what it needs (a new record without
// "RecordRecordType" among it), 404 for an unknown record or container.
ScriptedHttpReply PostRecordForm(const FakeServiceCall& call);
// "GET Record/<uri>/file/document": the record's document as application/octet-stream; 404
// for an unknown record or one without a document.
ScriptedHttpReply ReadDocument(const FakeServiceCall& call);

// FakeServiceRevisions.cpp: "GET RecordRevision?q=record:<uri>[ and number:<n>]&properties=<list>
// &pageSize=<n>&start=<i>": the revisions of the record that hold a document (its earlier
// documents and its current one), oldest first, each with "Uri" (RevisionUri),
// "RevisionNumber" and "DateLastUpdated" (the record's creation for the first); none for an unknown
// record; 400 for a query of another form. "GET RecordRevision/<uri>/File/document": that
// revision's document as application/octet-stream; 404 for an unknown revision.
inline constexpr int kMaxRevisions = 999;  // revision numbers a revision uri can name
// The uri of revision `number` (1 to kMaxRevisions) of record `record`.
std::int64_t RevisionUri(std::int64_t record, int number);
ScriptedHttpReply SearchRevisions(const FakeServiceCall& call);
ScriptedHttpReply ReadRevisionDocument(const FakeServiceCall& call);

// FakeServiceCheckout.cpp: "POST Record" with an application/x-www-form-urlencoded body of
// exactly "ServiceActions" and "Uri" (PostRecord hands it over): "Checkout" sets the record's
// "RecordIsCheckedOut" and "RecordCheckedOutTo" (the current user), "UndoCheckout" clears
// them; either moves "DateLastUpdated" on by a second and answers the record. 400 for another
// form or action, or a record already (not) checked out; 401 without a current user; 404 for
// an unknown record.
ScriptedHttpReply PostServiceAction(const FakeServiceCall& call);

// FakeServiceRecordTypes.cpp: "GET RecordType?q=...&properties=<list>" and "GET
// FieldDefinition?q=...&properties=<list>", paged by "start" (from 1) and "pageSize" (every
// object in uri order, whatever the query); "GET PropertyDefs?..." the property definitions
// as XML ("/*/PropertiesAndFields/Property/Value/PropertyOrFieldDef").
ScriptedHttpReply SearchRecordTypes(const FakeServiceCall& call);
ScriptedHttpReply SearchFieldDefinitions(const FakeServiceCall& call);
ScriptedHttpReply ReadPropertyDefinitions(const FakeServiceCall& call);

// FakeServiceClassifications.cpp: "GET Classification?q=<query>&properties=<list>
// &cid_SelectedIds=<ids>&pageSize=<n>&start=<i>": the classifications of the model that the
// query finds: "top" (those without a parent), "favorite" (the user's favourites) or
// "parent:<uri>" (the children of `uri`; a target that is no uri finds none), in uri order,
// paged from start 1 (page size 100 unless given) with "HasMoreItems". "Name" in the list
// answers "ClassificationName". 400 for a query of another form.
ScriptedHttpReply SearchClassifications(const FakeServiceCall& call);

// FakeServiceRecordSearch.cpp: "GET Record?q=<query>&properties=<list>&cid_SelectedIds=<ids>
// &pageSize=<n>&start=<i>" and the same with "StreamSearch": the records of the model that
// meet every term of the query (terms joined by " and " in any case): "container:<uri>",
// "classification:<uri>", "clientRecord:<uri>", "matterRecord:<uri>" (the client or matter
// the record belongs to, FakeModel::ClientOf and MatterOf; a target that is no uri matches
// nothing), "favorite", "type:[behaviour:<behaviour>]" (letter case aside),
// "type:<uri>,<uri>...", "updated>=<UTC date>" (inclusive). Newest update first, ties by uri;
// paged from start 1 (page size 100 unless given) with "HasMoreItems". 400 for a query of
// another form. "uri:<uri>" and "uri=<uri>" find the record <uri> alone. "DateLastUpdated"
// and "RecordDateCreated" come with or without a fraction (FakeModel::datesWithFraction).
ScriptedHttpReply SearchRecords(const FakeServiceCall& call);
// The reply of such a search; null for a query of another form.
Json::Value RecordSearchReply(const FakeModel& model, std::string_view query, std::int64_t start,
                              std::int64_t pageSize, const std::vector<std::string>& properties,
                              const std::vector<std::string>& selected);

}  // namespace fakeservice
