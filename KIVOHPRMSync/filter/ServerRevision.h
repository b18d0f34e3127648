#pragma once
// What names a record's revision on the server: its "RecordRevisionNumber" and its
// "DateLastUpdated" to the full precision of the service, as the filter tells its host in
// "KIVO.ServerRevision". A listing and an upload's reply of the same revision give the same text.

#include <json/json.h>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

// "RecordRevisionNumber" as a 32-bit number; 1 when it is absent.
LONG RevisionOf(const Json::Value& record);

// "<revision number>;<update time as a DateOrderKey>"; the time part is empty when the record
// has no date that reads.
CStdStr ServerRevisionText(const Json::Value& record);

// "RecordDateCreated" as a DateOrderKey, to the full precision of the service (the host's
// "KIVO.ServerCreated"); empty when the record has no date that reads.
CStdStr ServerCreatedText(const Json::Value& record);

// The uri of the record's "RecordCreator" location in decimal (the host's "KIVO.ServerCreator");
// empty when the record names none.
CStdStr CreatorUriText(const Json::Value& record);
