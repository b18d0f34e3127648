/*
 * Reads display texts out of a ServiceAPI record's JSON through the shared JSON readers, and reads
 * three user-defined field names from the user settings. The file name builds on the extension
 * reader, which builds on the property-value reader. The field-name getters each keep the first
 * value read in a function-local static, so a later change to the setting is not seen until the
 * process restarts.
 */
#include "KIVOHPRMSync/filter/RecordProperties.h"

#include "CorvaneCommon/LSSetting.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"

namespace {

CStdStr ReadText(const char16_t* name) {
    return LSSetting::GetInstance().GetUserString(name, CStdStr());
}

}  // namespace

CStdStr GetPropertyValueText(const Json::Value& object, const char* name) {
    return GetJsonWString(JsonMember(object, name), "Value");
}

CStdStr GetRecordExtension(const Json::Value& record) {
    CStdStr extension = GetPropertyValueText(record, "RecordExtension");
    return extension.MakeLower();
}

CStdStr GetRecordFileName(const Json::Value& record) {
    CStdStr name = GetPropertyValueText(record, "RecordTitle");
    const CStdStr extension = GetRecordExtension(record);
    if (!extension.empty()) {
        name += u"." + extension;
    }
    return name;
}

CStdStr GetCheckedOutToName(const Json::Value& record) {
    const Json::Value* user = FindJsonMember(record, "RecordCheckedOutTo");
    return user == nullptr || user->isNull() ? CStdStr() : GetJsonWString(*user, "NameString");
}

CStdStr GetDocumentMessageClass(LONGLONG recordTypeUri, const CStdStr& extension) {
    // Only a negative uri falls back to "doc"; 0 still counts as a record type. For example, 42
    // with "pdf" gives "IPM.Post.KIVO.Doc.SharePoint.pdf.42".
    const CStdStr suffix = recordTypeUri > -1 ? CStdStr(std::to_string(recordTypeUri)) : u"doc";
    return u"IPM.Post.KIVO.Doc.SharePoint." + extension + u"." + suffix;
}

CStdStr GetFromUserFieldName() {
    static const CStdStr name = ReadText(u"HPRMSync.FromUserFieldName");
    return name;
}

CStdStr GetToUserFieldName() {
    static const CStdStr name = ReadText(u"HPRMSync.ToUserFieldName");
    return name;
}

CStdStr GetReceivedDateUserFieldName() {
    static const CStdStr name = ReadText(u"HPRMSync.ReceivedDateUserFieldName");
    return name;
}
