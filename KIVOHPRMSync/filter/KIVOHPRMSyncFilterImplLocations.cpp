/*
 * Parses repository locations of the form "<service URL>;<target>" and keeps the repository's
 * service URL and database facts on its property map. ParseRepositoryLocation splits at the first
 * separator, unescapes "%3B" in the URL part and flags the two favourites targets.
 * TakeFolderLocation checks the target before assigning _serviceUrl and _folderUri, so a target
 * that fails the check leaves both unchanged. LoadDatabaseInfo stores the database id and name and
 * the documents-in-folders rule on the repository map, and skips the service once both are there;
 * GetDatabaseIdAndName reads the stored id and name back.
 */
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/MadeBySearch.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/RevisionSearch.h"

namespace {

constexpr const char16_t* kRecordFavorites = u"RecordFavorites";
constexpr const char16_t* kClassificationFavorites = u"ClassificationFavorites";

// Every "%3B" of `text` made ";", each search starting after the previous replacement.
void UnescapeSeparators(CStdStr& text) {
    const CStdStr escaped = u"%3B";
    // The search resumes one past the inserted separator, so each replacement is visited once;
    // e.g. "a%3Bb%3Bc" becomes "a;b;c".
    for (auto at = text.find(escaped); at != CStdStr::npos; at = text.find(escaped, at + 1)) {
        text.replace(at, escaped.size(), kLocationSeparator);
    }
}

bool EndsWith(const CStdStr& text, const CStdStr& end) {
    // The size check comes first so the compare offset cannot underflow.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The target is one the listing reads; any other (such as the rest of a service URL whose ";"
// was written as it stands, and the uri) is ParseRecordUri's error line and E_INVALIDARG.
void CheckListedTarget(const CStdStr& target, bool isRecordFavorites,
                       bool isClassificationFavorites) {
    // Record favourites carry no uri to check.
    if (isRecordFavorites) {
        return;
    }
    if (const CStdStr madeBy(kMadeByPrefix); target.starts_with(madeBy)) {
        // Called only for its check of the rest of the target; the query it builds is discarded.
        MadeByQuery(CStdStr(target.substr(madeBy.size())));
        return;
    }
    if (const CStdStr revision(kFirstRevisionPrefix); target.starts_with(revision)) {
        FirstRevisionQuery(CStdStr(target.substr(revision.size())));
        return;
    }
    const CStdStr prefix(kClassificationPrefix);
    if (!target.starts_with(prefix)) {
        ParseRecordUri(target);
        return;
    }
    const CStdStr classification(target.substr(prefix.size()));
    // Classification favourites and the top level pass without a uri check; for "<prefix>17", 17
    // is checked.
    if (!isClassificationFavorites && !classification.Equals(u"top")) {
        ParseRecordUri(classification);
    }
}

// "HPRMDocInFoldersOnly" can be read from the map: the rule is known.
bool HasDocInFoldersOnly(ILSPropertyMap* map) {
    boolean value = 0;
    // Only an exact S_OK counts as known; the value read is ignored.
    return map->get_ItemBool(NamedProperties::HPRMDocInFoldersOnly, &value) == S_OK;
}

// The first element of the reply's "Results"; null when there is none.
const Json::Value& FirstResult(const Json::Value& reply) {
    const Json::Value& results = JsonMember(reply, "Results");
    // A static null value lets the function return a reference when there is no result.
    static const Json::Value none;
    return results.isArray() && !results.empty() ? results[0] : none;
}

// The text of the property's "Value" in `object`; "" when absent.
CStdStr PropertyText(const Json::Value& object, const char* property) {
    return GetJsonWString(JsonMember(object, property), "Value");
}

}  // namespace

void KIVOHPRMSyncFilterImpl::ParseRepositoryLocation(const CStdStr& location, CStdStr& serviceUrl,
                                                     CStdStr& target, bool& isRecordFavorites,
                                                     bool& isClassificationFavorites) {
    // Splits at the first separator; any later ones stay in the target.
    const auto separator = location.find(kLocationSeparator);
    if (separator == CStdStr::npos) {
        LS_LOG_ERROR << "Failed to find expected seperator ; in path";
        throw E_INVALIDARG;
    }
    CStdStr url = location.substr(0, separator);
    target = location.substr(separator + 1);
    isRecordFavorites = target.Equals(kRecordFavorites);
    // Record favourites must be the whole target, while classification favourites need only end
    // it, so a classification prefix may come before them.
    isClassificationFavorites = EndsWith(target, kClassificationFavorites);
    UnescapeSeparators(url);
    serviceUrl = url.TrimRight(u"/");
}

// Used for its effect on _serviceUrl and _folderUri; the favourites flags are dropped, and an
// invalid location throws instead of returning false.
bool KIVOHPRMSyncFilterImpl::ParseSyncLocation(ILSPropertyMap* /*folderMap*/) {
    _folderLocation.TrimLeft(u"/").TrimRight(u"/");
    bool isRecordFavorites = false;
    bool isClassificationFavorites = false;
    TakeFolderLocation(_folderLocation, isRecordFavorites, isClassificationFavorites);
    return true;
}

void KIVOHPRMSyncFilterImpl::TakeFolderLocation(const CStdStr& location, bool& isRecordFavorites,
                                                bool& isClassificationFavorites) {
    CStdStr serviceUrl;
    CStdStr target;
    bool recordFavorites = false;
    bool classificationFavorites = false;
    ParseRepositoryLocation(location, serviceUrl, target, recordFavorites, classificationFavorites);
    CheckListedTarget(target, recordFavorites, classificationFavorites);
    _serviceUrl = serviceUrl;
    _folderUri = target;
    isRecordFavorites = recordFavorites;
    isClassificationFavorites = classificationFavorites;
}

HRESULT KIVOHPRMSyncFilterImpl::GetRepositoryProperties() {
    // A missing map or URL property is not an error: S_OK is returned and _serviceUrl is left as
    // it was.
    if (!_repositoryMap) {
        return S_OK;
    }
    CStdStr url;
    if (FAILED(LSPropertyHelpers::tryGetStrProp(_repositoryMap, NamedProperties::KIVOWebServiceURL,
                                                url))) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::GetRepositoryProperties"
                     << ":Cannot locate WebServiceUrl in Repository properties";
        return S_OK;
    }
    _serviceUrl = url.TrimRight(u"/");
    // May throw from LoadDatabaseInfo despite this method's HRESULT return.
    LoadDatabaseInfo(_repositoryMap, _serviceUrl, _shutdownInformer);
    return S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::StoreRepositoryProperties() {
    if (!_repositoryMap) {
        return S_OK;
    }
    const HRESULT hr = LSPropertyHelpers::trySetStrProp(
        _repositoryMap, NamedProperties::KIVOWebServiceURL, _serviceUrl);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::StoreRepositoryProperties"
                     << ": put_ItemStr for QuellixRepositoryWebServiceURLPropName failed "
                     << LogHr(hr);
        return hr;
    }
    return S_OK;
}

void KIVOHPRMSyncFilterImpl::LoadDatabaseInfo(ILSPropertyMap* repositoryMap,
                                              const CStdStr& serviceUrl,
                                              ILSShutdownInformerPtr informer) {
    if (repositoryMap == nullptr) {
        return;
    }
    // The service is skipped only when both the info text and a readable rule are present; with
    // either missing, both are fetched again.
    if (!LSPropertyHelpers::getStrProp(repositoryMap, NamedProperties::HPRMDatabaseInfo, CStdStr())
             .empty() &&
        HasDocInFoldersOnly(repositoryMap)) {
        return;
    }
    Json::Value reply;
    Json::Reader reader;
    CStdStr failure;
    const HRESULT hr =
        CallServiceApi(FormatString(u"%s/Database?q=all&properties=DatabaseName,DatabaseId,"
                                    u"DatabaseDocumentsOnlyWithinFolders&format=json",
                                    serviceUrl),
                       reply, reader, std::move(informer), &failure);
    // The failure text goes onto the repository map before the HRESULT is thrown.
    if (FAILED(hr)) {
        // Its reason goes to the host on the map it gave, as a failed item's does.
        if (!failure.empty()) {
            LSPropertyHelpers::trySetStrProp(repositoryMap,
                                             NamedProperties::QuellixSyncIssueMessage, failure);
        }
        throw hr;
    }
    // A reply without the identity must not be stored: both properties present would stop
    // every later sync from asking again.
    const Json::Value& database = FirstResult(reply);
    const CStdStr id = PropertyText(database, "DatabaseId");
    const CStdStr name = PropertyText(database, "DatabaseName");
    // Both parts are required: a reply without them throws E_FAIL and stores nothing.
    if (id.empty() || name.empty()) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::LoadDatabaseInfo"
                     << ": the database reply holds no DatabaseId and DatabaseName";
        throw E_FAIL;
    }
    // GetDatabaseIdAndName splits this text at its first dash.
    LSPropertyHelpers::setStrProp(repositoryMap, NamedProperties::HPRMDatabaseInfo,
                                  id + u"-" + name);
    // The rule is stored even when false, so HasDocInFoldersOnly succeeds on the next call and the
    // service is not asked again.
    LSPropertyHelpers::setBoolProp(
        repositoryMap, GetJsonValueBool(JsonMember(database, "DatabaseDocumentsOnlyWithinFolders")),
        NamedProperties::HPRMDocInFoldersOnly);
}

std::pair<CStdStr, CStdStr> KIVOHPRMSyncFilterImpl::GetDatabaseIdAndName(
    ILSPropertyMap* repositoryMap) {
    const CStdStr info =
        LSPropertyHelpers::getStrProp(repositoryMap, NamedProperties::HPRMDatabaseInfo, CStdStr());
    const auto dash = info.find(u'-');
    // Requires text on both sides of the first dash; e.g. "3-Main" gives ("3", "Main"), while
    // "-Main" or "3-" throws E_FAIL.
    if (dash == CStdStr::npos || dash == 0 || dash + 1 == info.size()) {
        LS_LOG_ERROR << "could not get dbinfo";
        throw E_FAIL;
    }
    return {info.substr(0, dash), info.substr(dash + 1)};
}

KIVOHPRMSyncFilterImpl::LoginUser KIVOHPRMSyncFilterImpl::GetLoginUser() {
    Json::Value reply;
    Json::Reader reader;
    // Location/me asks the service for the signed-in user's own location.
    const HRESULT hr = CallServiceApi(
        FormatString(u"%s/Location/me?format=json&properties=LocationFormattedName", _serviceUrl),
        reply, reader, _shutdownInformer);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::GetLoginUserName"
                     << "Unexpected return: " << LogHr(hr);
        // Any failed call is rethrown as E_INVALIDARG, not as the call's own HRESULT.
        throw E_INVALIDARG;
    }
    const Json::Value& user = FirstResult(reply);
    if (user.isNull()) {
        LS_LOG_ERROR << "Unable to validate search scope parameter: ";
        throw E_INVALIDARG;
    }
    const CStdStr name = PropertyText(user, "LocationFormattedName");
    LS_LOG_DIAG << "Username: " << name;
    const LONGLONG uri = GetJsonInt(user, "Uri", 0);
    // A missing or non-positive uri gives an empty uri text, not "0".
    return {name, uri > 0 ? RecordUriText(uri) : CStdStr()};
}
