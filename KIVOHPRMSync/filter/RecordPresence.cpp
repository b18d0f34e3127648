/*
 * Tells whether a record or classification exists on the service, or whether a record is in a
 * folder search, as Present, Absent or Unknown. Each entry builds a GET URL and hands it to Ask,
 * together with the rule for which service errors prove absence. Ask turns the request into one of
 * the three answers. SearchFolder also checks that the results hold the uri asked for and reads
 * that record's revision text. Unknown covers failed requests without proof and replies that do
 * not read, each with an error line.
 */
#include "KIVOHPRMSync/filter/RecordPresence.h"

#include <functional>
#include <memory>
#include <optional>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServerRevision.h"
#include "KIVOHPRMSync/filter/ServiceError.h"

namespace {

// Tells from a failed request's service error whether it proves the object absent.
using AbsenceProof = std::function<bool(const ServiceError&)>;

// GETs `url` about the object `uri`: the "Results" of its reply into `results` and Present, or
// Absent when the service answers without a result or with an error `proves` accepts, else
// Unknown (a failed request's text to `failure`, may be null).
RecordPresence Ask(const CStdStr& url, const CStdStr& uri, const ILSShutdownInformerPtr& informer,
                   const AbsenceProof& proves, Json::Value& results, CStdStr* failure) {
    std::unique_ptr<ILSHttpRequest> request;
    CStdStr sent;
    // `sent` receives the request's text, which `failure` gets when the answer is Unknown.
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request, u"Get", url, _variant_t(u""), ServiceApiContentMode::Json, informer, CStdStr(),
        BusyRetry::AfterEvery, &sent);
    if (FAILED(hr)) {
        // Of gives no error when there was no service answer; that case is logged separately
        // below.
        const std::optional<ServiceError> error = ServiceError::Of(request);
        // Proof is checked before `failure` is written, so an Absent answer leaves it untouched.
        if (error && proves(*error)) {
            return RecordPresence::Absent;
        }
        if (failure != nullptr) {
            *failure = sent;
        }
        if (error) {
            LS_LOG_ERROR << "No proof of where " << uri << " is: the service answered "
                         << error->status << " " << error->code << ": " << error->message;
        } else {
            LS_LOG_ERROR << "No proof of where " << uri << " is: no answer of the service";
        }
        return RecordPresence::Unknown;
    }
    Json::Reader reader;
    Json::Value reply;
    const CStdStr text(request->responseText());
    const Json::Value* found = nullptr;
    // An exception from parsing or from the member lookup gives Unknown, as a reply without a
    // Results array does.
    try {
        if (ParseWideJson(reader, text, reply)) {
            found = FindJsonMember(reply, "Results");
        }
    } catch (const std::exception&) {
        found = nullptr;
    }
    if (found == nullptr || !found->isArray()) {
        LS_LOG_ERROR << "No proof of where " << uri << " is: unexpected reply " << text;
        return RecordPresence::Unknown;
    }
    results = *found;
    // A service that answers with an empty Results array found nothing, and that counts as proof
    // of absence.
    return results.empty() ? RecordPresence::Absent : RecordPresence::Present;
}

// Searches `folderQuery` for the record `uri` asking for `properties`; the revision text of
// the record found goes to `revision`.
RecordPresence SearchFolder(const CStdStr& uri, const CStdStr& folderQuery,
                            const CStdStr& serviceUrl, const ILSShutdownInformerPtr& informer,
                            const CStdStr& properties, CStdStr& revision, CStdStr* failure) {
    // The uri as a number, compared with each result's Uri.
    const LONGLONG wanted = ParseRecordUri(uri);
    Json::Value results;
    // The folder query is narrowed with "and uri:", so only the one record is searched for;
    // CannotFind errors prove it absent.
    const RecordPresence presence = Ask(
        FormatString(u"%s/Record?q=%s and uri:%s&properties=%s&format=json&ExcludeCount=true",
                     serviceUrl, folderQuery, uri, properties),
        uri, informer, [&](const ServiceError& error) { return error.CannotFind(uri); }, results,
        failure);
    if (presence != RecordPresence::Present) {
        return presence;
    }
    // Present from Ask only means the results were not empty. The uri itself must be among them:
    // asking for 42 when only 41 comes back gives Unknown.
    for (const Json::Value& result : results) {
        const Json::Value& found = JsonMember(result, "Uri");
        if (found.isInt64() && found.asInt64() == wanted) {
            revision = ServerRevisionText(result);
            return RecordPresence::Present;
        }
    }
    // A search that answers with other records did not answer what was asked.
    LS_LOG_ERROR << "No proof of where " << uri << " is: the search of \"" << folderQuery
                 << "\" answered other records";
    return RecordPresence::Unknown;
}

}  // namespace

RecordPresence ReadRecordPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                  const ILSShutdownInformerPtr& informer, CStdStr* failure) {
    // Called only for its check; its value is not used.
    ParseRecordUri(uri);
    Json::Value results;
    // A direct GET of the record, asking for one property only; ProvesGone errors prove it absent.
    return Ask(
        FormatString(u"%s/Record/%s?properties=RecordRecordType&format=json", serviceUrl, uri), uri,
        informer, [&](const ServiceError& error) { return error.ProvesGone(uri); }, results,
        failure);
}

RecordPresence SearchFolderPresence(const CStdStr& uri, const CStdStr& folderQuery,
                                    const CStdStr& serviceUrl,
                                    const ILSShutdownInformerPtr& informer, CStdStr* failure) {
    CStdStr revision;
    // Asks only for the uri; the revision text is thrown away.
    return SearchFolder(uri, folderQuery, serviceUrl, informer, u"Uri", revision, failure);
}

RecordPresence SearchFolderRevision(const CStdStr& uri, const CStdStr& folderQuery,
                                    const CStdStr& serviceUrl,
                                    const ILSShutdownInformerPtr& informer, CStdStr& revision,
                                    CStdStr* failure) {
    // Asks for the revision number and the last update time along with the uri; the found record's
    // revision text goes to `revision`.
    return SearchFolder(uri, folderQuery, serviceUrl, informer,
                        u"Uri,RecordRevisionNumber,DateLastUpdated", revision, failure);
}

RecordPresence ReadClassificationPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                          const ILSShutdownInformerPtr& informer,
                                          CStdStr* failure) {
    // Checks the uri as for records, then asks for the classification directly, with ProvesGone as
    // the proof of absence.
    ParseRecordUri(uri);
    Json::Value results;
    return Ask(
        FormatString(u"%s/Classification/%s?properties=ClassificationName&format=json", serviceUrl,
                     uri),
        uri, informer, [&](const ServiceError& error) { return error.ProvesGone(uri); }, results,
        failure);
}
