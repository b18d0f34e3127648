#pragma once
// The fake ServiceAPI's endpoints. To add one: write its handler in a source file of its
// family (FakeService<Family>.cpp), declare it below and add its route to the list in
// FakeServiceRoutes.cpp.
//
// A route's pattern is the path below the prefix, segments separated by "/": a literal
// segment matches in any case, "{name}" matches any one segment and hands it, decoded, to the
// handler as params["name"]. The first route in the list whose method and pattern match takes
// the request. A handler runs with the fake's lock held and answers with a reply; an
// exception it throws becomes a 500 with an HPRM error body.

#include <map>
#include <string>
#include <vector>

#include "tests/support/ScriptedHttpReply.h"
#include "tests/support/serviceapi/FakeServiceModel.h"
#include "tests/support/serviceapi/FakeServiceRequest.h"

namespace testsupport {

struct FakeServiceCall {
    const FakeServiceRequest& request;
    const std::map<std::string, std::string>& params;
    FakeModel& model;
};

using FakeServiceHandler = ScriptedHttpReply (*)(const FakeServiceCall& call);

struct FakeRoute {
    const char* endpoint;  // the name that failures and the record use
    const char* method;    // as on the request line ("GET", "POST")
    const char* pattern;
    FakeServiceHandler handler;
};

// Every route, in the order they are tried.
const std::vector<FakeRoute>& FakeServiceRoutes();

// ---- Handlers, by family ----

// FakeServiceObjects.cpp: "GET <ObjectType>/<uri>?properties=<list>": the listed properties
// of one object of the model; 404 for an unknown type or uri.
ScriptedHttpReply ReadObject(const FakeServiceCall& call);

// FakeServiceDatabase.cpp: "GET Database?q=all&properties=<list>": the model's database
// ("DatabaseId", "DatabaseName", "DatabaseDocumentsOnlyWithinFolders") as one result.
ScriptedHttpReply ReadDatabase(const FakeServiceCall& call);

// FakeServiceLocations.cpp: "GET Location/me?properties=<list>": the model's current user as
// one result, none when it has none. "GET Location?q=<query>&properties=<list>&pageSize=<n>
// &start=<i>": the locations that match a query of terms Prop:"value" joined by " or " (a
// term matches when the location's property "Value" equals the value, letter case aside),
// paged from start 1; 400 for a query of another form.
ScriptedHttpReply ReadCurrentUser(const FakeServiceCall& call);
ScriptedHttpReply SearchLocations(const FakeServiceCall& call);

// FakeServiceRecordPosts.cpp: "POST Record" with a JSON object body naming the record by
// "Uri": sets "RecordAssignee" (a location uri, login name or formatted name; 400 when none
// matches) and "AccessControlList" (stored as sent) on the model; answers the record. 404
// for an unknown record, 400 for a body that is not a JSON object, 415 for a body that is not
// JSON.
ScriptedHttpReply PostRecord(const FakeServiceCall& call);

// FakeServiceRecordTypes.cpp: "GET RecordType?q=...&properties=<list>" and "GET
// FieldDefinition?q=...&properties=<list>", paged by "start" (from 1) and "pageSize" (every
// object in uri order, whatever the query); "GET PropertyDefs?..." the property definitions
// as XML ("/*/PropertiesAndFields/Property/Value/PropertyOrFieldDef").
ScriptedHttpReply SearchRecordTypes(const FakeServiceCall& call);
ScriptedHttpReply SearchFieldDefinitions(const FakeServiceCall& call);
ScriptedHttpReply ReadPropertyDefinitions(const FakeServiceCall& call);

}  // namespace testsupport
