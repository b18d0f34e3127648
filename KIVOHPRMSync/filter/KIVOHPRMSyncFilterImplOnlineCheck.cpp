/*
 * Decides whether a synced item differs from its record on the service. raw_HasChangesOnline
 * fetches the record through GetRecordByUri, by SDK or search query. It compares the check-out
 * user first, then the last-updated date, and compares mapped properties through
 * FindChangedServerProps only when the dates differ. FilterFullCheckHasNoChanges runs the same
 * property comparison on values stored in _itemProperties during a listing, comparing the
 * check-out user itself and leaving the check-out properties out. The ignored property names come
 * from a user setting that is read once per process.
 */
#include <algorithm>
#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

// Only membership in this list is tested, so the repeated HPRM-LastUpdatedBy entry is harmless.
constexpr const char16_t* kDefaultIgnoredProperties =
    u"HPRM-DateLastUpdated,HPRM-RecordDocumentLastAccessedDate,HPRM-RecordHistory,"
    u"HPRM-RecordLastActionDate,HPRM-RecordDocumentDetails,HPRM-RecordDocumentStatus,"
    u"HPRM-LastUpdatedBy,HPRM-LastUpdatedBy,HPRM-LastUpdatedByKIVOUri";

// The check-out properties, which the full check leaves to its own comparison.
constexpr const char16_t* kCheckoutProperties =
    u",HPRM-RecordCheckedOutOn,HPRM-RecordCheckedOutTo,HPRM-RecordCheckedOutToKIVOUri,"
    u"HPRM-RecordIsCheckedOut";

// "HPRMSync.IgnorePropsFilterFullCheckHasNoChanges", read once per process.
const CStdStr& GetIgnoredProperties() {
    static const CStdStr ignored = LSSetting::GetInstance().GetUserString(
        u"HPRMSync.IgnorePropsFilterFullCheckHasNoChanges", kDefaultIgnoredProperties);
    return ignored;
}

// The item was changed locally: marked changed, or in conflict.
bool IsChangedLocally(ILSPropertyMap* item) {
    // Starts at 1, so a failed read counts as unchanged rather than changed.
    boolean unchanged = 1;
    if (SUCCEEDED(item->get_ItemBool(NamedProperties::QuellixMessageIsUnchanged, &unchanged)) &&
        unchanged == 0) {
        LS_LOG_DIAG << "HasChanges() - clientChange ";
        return true;
    }
    return LSPropertyHelpers::getStrProp(item, NamedProperties::QuellixSyncIssueType, CStdStr()) ==
           CStdStr(NamedProperties::SyncIssueConflict);
}

// The server date the item was last synced with into `date`: the date the user chose to
// overwrite, else the one of its last download. False when the item has neither, or the
// chosen one is 0.
bool ReadLocalDate(ILSPropertyMap* item, DATE& date) {
    // When the overwrite date can be read, it takes precedence even if it is 0; that 0 returns
    // false and skips the online check.
    if (SUCCEEDED(item->get_ItemDate(NamedProperties::KIVOUserRequestedOverwriteServerLastModified,
                                     &date))) {
        return date != 0;
    }
    return SUCCEEDED(item->get_ItemDate(NamedProperties::RemoteFileLastModified, &date));
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::raw_HasChangesOnline(ILSPropertyMap* repositoryMap,
                                                     ILSPropertyMap* item, LONG* changeCode,
                                                     ILSShutdownInformer* informer,
                                                     LONG /*unused*/) {
    constexpr const char* kSite = "KIVOHPRMSyncFilterImpl::raw_HasChangesOnline";
    return GuardedCall(kSite, __FILE__, __LINE__, [&] {
        if (changeCode == nullptr) {
            return E_POINTER;
        }
        *changeCode = 0;
        LS_LOG_DIAG << "HasChangesOnline";
        if (item == nullptr) {
            LS_LOG_ERROR << kSite << "Unexpected return: " << LogHr(E_INVALIDARG);
            return E_INVALIDARG;
        }
        if (repositoryMap == nullptr) {
            LS_LOG_ERROR << "Failed to find top repos prop map";
            return E_INVALIDARG;
        }
        const CStdStr uri(item->GetItemStr(NamedProperties::QuellixFromServerFileId));
        if (uri.empty()) {
            LS_LOG_ERROR << "unable to locate QuellixFromServerFileId property for document to "
                            "check for changes online";
            return E_FAIL;
        }
        // 4 means the item was also changed locally, 1 means only the server changed. Either is
        // stored only when the server differs below.
        const LONG changed = IsChangedLocally(item) ? 4 : 1;
        DATE local = 0;
        // With no local date there is nothing to compare with, so the item is reported unchanged.
        if (!ReadLocalDate(item, local)) {
            return S_OK;
        }
        const CStdStr serviceUrl = LSPropertyHelpers::getStrProp(
            repositoryMap, NamedProperties::KIVOWebServiceURL, CStdStr());
        if (serviceUrl.empty()) {
            LS_LOG_ERROR << "Could not find service API url in top repository folder. ";
            return E_INVALIDARG;
        }

        Json::Value reply;
        Json::Reader reader;
        GetRecordByUri(serviceUrl, uri, reply, reader, informer);
        const Json::Value* found = SingleResult(reply);
        if (found == nullptr) {
            LS_LOG_ERROR << "Unable to determine results of getRecLastMod query ";
            throw E_INVALIDARG;
        }
        const Json::Value& record = *found;
        const DATE server = GetDateLastUpdated(record);
        const CStdStr localUser =
            LSPropertyHelpers::getStrProp(item, NamedProperties::OwsCheckoutUser, CStdStr());
        // A different check-out user counts as a change without any date comparison. Example: an
        // empty local user and a record checked out to someone gives changeCode = changed.
        if (!localUser.Equals(GetCheckedOutToName(record).c_str())) {
            *changeCode = changed;
        } else if (local != server) {
            PropertyValues properties;
            SetPropsFromRecordJson(record, properties);
            // FindChangedServerProps returns true when all properties match, so false means
            // changed. Here ignoreCheckout is false, so the check-out properties take part.
            if (!FindChangedServerProps(properties, item, false)) {
                *changeCode = changed;
            }
        }
        return S_OK;
    });
}

// Returns true when the listed properties match the item. An index beyond _itemProperties throws
// E_FAIL.
bool KIVOHPRMSyncFilterImpl::FilterFullCheckHasNoChanges(USHORT index, ILSPropertyMap* item) {
    LS_LOG_DIAG << "FilterFullCheckHasNoChanges start";
    if (index >= _itemProperties.size()) {
        LS_LOG_ERROR << "failed to find props for item at index : " << index;
        throw E_FAIL;
    }
    // A copy: the item's reads may let the host list the folder again.
    const PropertyValues listed = _itemProperties[index];
    const auto user = listed.find(u"HPRM-RecordCheckedOutTo");
    const CStdStr listedUser = user == listed.end() ? CStdStr() : user->second;
    const CStdStr itemUser =
        LSPropertyHelpers::getStrProp(item, NamedProperties::OwsCheckoutUser, CStdStr());
    // A listing without HPRM-RecordCheckedOutTo compares as an empty user.
    if (!listedUser.Equals(itemUser.c_str())) {
        return false;
    }
    return FindChangedServerProps(listed, item, true);
}

bool KIVOHPRMSyncFilterImpl::FindChangedServerProps(const PropertyValues& recordProperties,
                                                    ILSPropertyMap* item, bool ignoreCheckout) {
    // Only names that start with the filter name and "-" are compared. With filter name "HPRM",
    // "HPRM-Title" is compared and "Title" is skipped.
    const CStdStr prefix = GetFilterName() + u"-";
    CStdStr ignoredText = GetIgnoredProperties();
    if (ignoreCheckout) {
        // Example: the setting "A,B," becomes "A,B" plus ",HPRM-RecordCheckedOutOn,...", so no
        // empty entry appears between the lists.
        ignoredText.TrimRight(u",");
        ignoredText += kCheckoutProperties;
    }
    // Entries may be separated by commas, spaces or tabs.
    const std::vector<CStdStr> ignored = Tokenize(ignoredText, u", \t");
    for (const auto& [name, serverValue] : recordProperties) {
        if (!name.starts_with(prefix) ||
            std::find(ignored.begin(), ignored.end(), name) != ignored.end()) {
            continue;
        }
        const CStdStr itemValue =
            LSPropertyHelpers::getStrProp(item, _bstr_t(name.c_str()), CStdStr());
        // The first difference returns false at once; the remaining properties are not checked.
        if (!itemValue.Equals(serverValue.c_str())) {
            LS_LOG_DIAG << "Doc has changed prop: " << name << " propValueOnServer: " << serverValue
                        << "strPropValueOnSyncItem: " << itemValue;
            return false;
        }
    }
    return true;
}

void KIVOHPRMSyncFilterImpl::GetRecordByUri(const CStdStr& serviceUrl, const CStdStr& uri,
                                            Json::Value& value, Json::Reader& reader,
                                            ILSShutdownInformerPtr informer) {
    // The SDK path skips ParseRecordUri and the service query entirely.
    if (GetUseSDK()) {
        LS_LOG_DIAG << "Using SDK";
        CallSDKDocProps(uri, reader, value);
        return;
    }
    // The uri goes into the search query: only a plain decimal may.
    ParseRecordUri(uri);
    // For uri "42" the search text is "uri:42". A failed call throws its HRESULT.
    const HRESULT hr =
        CallServiceApi(BuildContentQueryUrl(serviceUrl, FormatString(u"uri:%s", uri), false), value,
                       reader, std::move(informer));
    if (FAILED(hr)) {
        throw hr;
    }
}
