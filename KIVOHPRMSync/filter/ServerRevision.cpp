/*
 * Reads revision, creation-date and creator texts from a record's JSON. The service's dates are
 * turned into DateOrderKey form, so texts of the same revision compare equal.
 */
#include "KIVOHPRMSync/filter/ServerRevision.h"

#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

LONG RevisionOf(const Json::Value& record) {
    const Json::Value* revision = FindJsonMember(record, "RecordRevisionNumber");
    const Json::Value* value = revision == nullptr ? nullptr : FindJsonMember(*revision, "Value");
    // A revision member that has no "Value" also counts as 1.
    return value == nullptr ? 1 : value->asInt();
}

CStdStr ServerRevisionText(const Json::Value& record) {
    const CStdStr key =
        DateOrderKey(GetJsonWString(JsonMember(record, "DateLastUpdated"), "DateTime"));
    return FormatString(u"%d;%s", static_cast<int>(RevisionOf(record)), key);
}

CStdStr CreatorUriText(const Json::Value& record) {
    const LONGLONG uri = GetJsonInt(JsonMember(record, "RecordCreator"), "Uri", 0);
    // A creator uri of 0 or below gives empty, and so does an absent one, which reads as the
    // default 0.
    return uri > 0 ? RecordUriText(uri) : CStdStr();
}

CStdStr ServerCreatedText(const Json::Value& record) {
    return DateOrderKey(GetJsonWString(JsonMember(record, "RecordDateCreated"), "DateTime"));
}
