#include "KIVOHPRMSync/filter/RecordPresence.h"

#include <algorithm>
#include <memory>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

constexpr char16_t kNotFoundMessage[] = u"Unable to find object";

// The status of a failed request; 0 when it has none (nothing arrived).
LONG StatusOf(const std::unique_ptr<ILSHttpRequest>& request) {
    try {
        return request ? request->status() : 0;
    } catch (...) {
        return 0;
    }
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// True when `text` holds `uri` as a whole number (no digit on either side).
bool NamesUri(const CStdStr& text, const CStdStr& uri) {
    for (size_t at = text.find(uri); at != CStdStr::npos; at = text.find(uri, at + 1)) {
        const size_t end = at + uri.size();
        if ((at == 0 || !IsDigit(text[at - 1])) && (end == text.size() || !IsDigit(text[end]))) {
            return true;
        }
    }
    return false;
}

// Reads `url`: the "Results" of its reply in `results` and Present, or Gone on a proof that
// the object `uri` is gone, or Unknown.
RecordPresence ReadObject(const CStdStr& url, const CStdStr& uri,
                          const ILSShutdownInformerPtr& informer, Json::Value& results) {
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request, u"Get", url, _variant_t(u""), ServiceApiContentMode::Json, informer);
    if (FAILED(hr)) {
        const LONG status = StatusOf(request);
        LS_LOG_DIAG << "Reading object " << uri << " failed with status " << status;
        return ProvesGone(status, KIVOHPRMSyncFilterImpl::GetResponseText(request), uri)
                   ? RecordPresence::Gone
                   : RecordPresence::Unknown;
    }
    Json::Reader reader;
    Json::Value reply;
    const CStdStr text(request->responseText());
    const Json::Value* found = nullptr;
    if (!ParseWideJson(reader, text, reply) ||
        (found = FindJsonMember(reply, "Results")) == nullptr || !found->isArray()) {
        LS_LOG_ERROR << "Unexpected reply reading object " << uri << ": " << text;
        return RecordPresence::Unknown;
    }
    if (found->empty()) {
        return RecordPresence::Gone;
    }
    results = *found;
    return RecordPresence::Present;
}

// The uri of the reference `name` of `object` as text; empty when it has none.
CStdStr ReferenceUri(const Json::Value& object, const char* name) {
    const Json::Value* reference = FindJsonMember(object, name);
    return reference == nullptr ? CStdStr() : GetJsonIntAsWString(*reference, "Uri", u"");
}

}  // namespace

FolderFiling FilingOfListing(bool isClassificationFolder, const CStdStr& query,
                             const CStdStr& folderUri) {
    if (isClassificationFolder) {
        const bool single =
            !folderUri.empty() && std::all_of(folderUri.begin(), folderUri.end(), IsDigit);
        return single ? FolderFiling{FolderFiling::Kind::Classification, folderUri}
                      : FolderFiling{};
    }
    // An incremental listing's query goes on with its bound (" and updated>=...").
    const CStdStr container = u"container:" + folderUri;
    return query == container || query.starts_with(container + u" and updated>=")
               ? FolderFiling{FolderFiling::Kind::Container, folderUri}
               : FolderFiling{};
}

bool ProvesGone(LONG status, const CStdStr& replyText, const CStdStr& uri) {
    if (status == 404 || status == 410) {
        return true;
    }
    if (status != 500) {
        return false;
    }
    Json::Reader reader;
    Json::Value reply;
    if (!ParseWideJson(reader, replyText, reply)) {
        return false;
    }
    const Json::Value& message = JsonMember(JsonMember(reply, "ResponseStatus"), "Message");
    if (!message.isString()) {
        return false;
    }
    const CStdStr text = AsWString(message);
    return text.starts_with(kNotFoundMessage) && NamesUri(text, uri);
}

RecordPresence ReadRecordPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                  const FolderFiling& filing,
                                  const ILSShutdownInformerPtr& informer) {
    ParseRecordUri(uri);
    Json::Value results;
    const RecordPresence presence =
        ReadObject(FormatString(u"%s/Record/%s?properties=RecordRecordType,RecordContainer,"
                                u"RecordClassification&format=json",
                                serviceUrl, uri),
                   uri, informer, results);
    if (presence != RecordPresence::Present || filing.kind == FolderFiling::Kind::Any) {
        return presence;
    }
    const char* where =
        filing.kind == FolderFiling::Kind::Container ? "RecordContainer" : "RecordClassification";
    const CStdStr filed = ReferenceUri(results[0], where);
    if (filed == filing.uri) {
        return RecordPresence::Present;
    }
    LS_LOG_DIAG << "Record " << uri << " is filed in " << filed << ", not in " << filing.uri;
    return RecordPresence::FiledElsewhere;
}

RecordPresence ReadClassificationPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                          const ILSShutdownInformerPtr& informer) {
    ParseRecordUri(uri);
    Json::Value results;
    return ReadObject(
        FormatString(u"%s/Classification/%s?properties=ClassificationName&format=json", serviceUrl,
                     uri),
        uri, informer, results);
}
