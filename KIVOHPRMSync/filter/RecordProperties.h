#pragma once
// Texts taken from a record's JSON object (the ServiceAPI record shape) that several topics
// build alike: property values, the file name and extension, the message class, and the
// settings that name the user-defined fields for the sender, recipient and received date.

#include <json/json.h>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

// The text of the "Value" of the member `name` of `object`; "" when either is absent.
CStdStr GetPropertyValueText(const Json::Value& object, const char* name);

// The "Value" of "RecordExtension", lower-cased (A to Z only); "" when absent.
CStdStr GetRecordExtension(const Json::Value& record);
// The "Value" of "RecordTitle", followed by "." and the extension when there is one.
CStdStr GetRecordFileName(const Json::Value& record);
// The "NameString" of "RecordCheckedOutTo": who has the record checked out; "" when the member
// is absent or null.
CStdStr GetCheckedOutToName(const Json::Value& record);

// The form-region class of a document: "IPM.Post.KIVO.Doc.SharePoint.", the lower-cased
// extension (without dot), "." and the record type's uri, or "doc" when the uri is negative
// (the record has no record type).
CStdStr GetDocumentMessageClass(LONGLONG recordTypeUri, const CStdStr& extension);

// The user-defined field names of "HPRMSync.FromUserFieldName", "HPRMSync.ToUserFieldName" and
// "HPRMSync.ReceivedDateUserFieldName" (default empty each), read once per process.
CStdStr GetFromUserFieldName();
CStdStr GetToUserFieldName();
CStdStr GetReceivedDateUserFieldName();
