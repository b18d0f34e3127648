/*
 * Lists the fake service's routes, each pairing an endpoint name, an HTTP method and a path
 * pattern with its handler. Some routes also carry a second function. The table is built once, on
 * first use, as a function-local static and shared by every later call. Several routes share a
 * method and a path: "GET Record" appears four times. The entries with an extra function come
 * before the plain SearchRecords entry, and "{type}/{uri}" comes last. "StreamSearch" uses the
 * same handler as the record search.
 */
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {

const std::vector<FakeRoute>& FakeServiceRoutes() {
    // Specific patterns before the general ones that would also match.
    static const std::vector<FakeRoute> routes = {
        {"Database", "GET", "Database", &ReadDatabase},
        {"LocationMe", "GET", "Location/me", &ReadCurrentUser},
        {"SearchLocations", "GET", "Location", &SearchLocations},
        {"SearchRecordTitles", "GET", "Record", &SearchRecordTitles, &IsTitleSearch},
        {"SearchClassificationTitles", "GET", "Classification", &SearchClassificationTitles,
         &IsTitleSearch},
        {"ContentRemovals", "GET", "Record", &ReadContentRemovals, &IsContentRemovalsRead},
        {"PostRecord", "POST", "Record", &PostRecord},
        {"DeleteRecord", "POST", "Record/{uri}/Delete", &DeleteRecord},
        {"SoftDelete", "POST", "SoftDelete", &SoftDeleteRecord},
        {"ReadDocument", "GET", "Record/{uri}/file/document", &ReadDocument},
        {"SearchRecords", "GET", "Record", &SearchRecords},
        {"SearchRevisions", "GET", "RecordRevision", &SearchRevisions},
        {"ReadRevisionDocument", "GET", "RecordRevision/{uri}/File/document",
         &ReadRevisionDocument},
        {"StreamSearch", "GET", "StreamSearch", &SearchRecords},
        {"SearchClassifications", "GET", "Classification", &SearchClassifications},
        {"SearchRecordTypes", "GET", "RecordType", &SearchRecordTypes},
        {"SearchFieldDefinitions", "GET", "FieldDefinition", &SearchFieldDefinitions},
        {"ReadPropertyDefinitions", "GET", "PropertyDefs", &ReadPropertyDefinitions},
        {"ReadObject", "GET", "{type}/{uri}", &ReadObject},
    };
    return routes;
}

}  // namespace fakeservice
