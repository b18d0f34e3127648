// The field set's record-type selection: what a new item or folder may take below its parent
// folder's record type, and the default record types of items, e-mails and folders.

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

// No record type fits (ERROR_INVALID_STATE).
constexpr HRESULT kNoRecordTypeAvailable = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// "HPRMSync.filterOnContainerLevel": offer only record types below the parent's level.
bool FilterOnContainerLevel() {
    // Read once; it is on by default, so only types at or below the parent's container level are
    // offered unless the setting turns it off.
    static const bool on =
        LSSetting::GetInstance().GetBool(u"HPRMSync.filterOnContainerLevel", true);
    return on;
}

// "HPRMSync.EmailRecordType": the name of the default record type of an e-mail.
const CStdStr& EmailRecordType() {
    // Read once; the empty default leaves e-mails with no preferred record type.
    static const CStdStr name =
        LSSetting::GetInstance().GetUserString(u"HPRMSync.EmailRecordType", u"");
    return name;
}

// "HPRMSync.DirRecordType": names of which the first is the default folder record type.
const std::vector<CStdStr>& DirRecordTypes() {
    // Read once and split on commas; only the first name is ever used.
    static const std::vector<CStdStr> names =
        Tokenize(LSSetting::GetInstance().GetUserString(u"HPRMSync.DirRecordType", u""), u",");
    return names;
}

}  // namespace

// Returns the first non-empty of three properties, tried in order: the field set's content-type
// property, the added folder's record type, then the content type id. Empty when none is set.
CStdStr CKIVOHPRMFieldSetInfo::GetMessageRecordType(ILSPropertyMap* item) {
    for (const _bstr_t& name :
         {_bstr_t(getContentTypeIdPropertyName().c_str()), NamedProperties::KIVOAddFolderRecordType,
          NamedProperties::OwsContentTypeId}) {
        CStdStr uri = LSPropertyHelpers::getStrProp(item, name, CStdStr());
        if (!uri.empty()) {
            return uri;
        }
    }
    return CStdStr();
}

// Text made only of whitespace is thrown as E_INVALIDARG. Empty text or "-1" means no parent,
// which turns the level filter off; "12" gives 12.
void CKIVOHPRMFieldSetInfo::ReadParentRecordType(ILSPropertyMap* map) {
    const CStdStr text =
        LSPropertyHelpers::getStrProp(map, NamedProperties::KIVORecordType, CStdStr());
    CStdStr trimmed(text);
    if (!text.empty() && trimmed.Trim().empty()) {
        throw E_INVALIDARG;
    }
    LONGLONG uri = 0;
    if (text.empty() || text == u"-1") {
        _parentRecordType = -1;
    } else {
        // A text that is no uri names no record type.
        _parentRecordType = ParsePlainDecimal(text, uri) ? uri : 0;
    }
}

// Returns -1 for an unknown uri, which GetFilteredRecordTypes treats as if there were no parent.
LONG CKIVOHPRMFieldSetInfo::FindRecordTypeLevel(const RecordTypeInfos& recordTypes,
                                                const CStdStr& uri) {
    for (const RecordTypeInfo& type : recordTypes) {
        if (type.uri == uri) {
            return type.containerLevel;
        }
    }
    LS_LOG_ERROR << "record type not found recordTypeUri:" << uri;
    return -1;
}

// Keeps the order of _recordTypes. A type is a candidate when its uri matches filterUri or its
// folder kind equals wantFolder. With a parent at level 3, types at level 2 pass, types at level 3
// pass only when inclusive, and types at level 4 never pass.
RecordTypeInfos CKIVOHPRMFieldSetInfo::GetFilteredRecordTypes(const CStdStr& filterUri,
                                                              bool wantFolder) {
    LONG parentLevel = -1;
    if (FilterOnContainerLevel() && _parentRecordType != -1) {
        parentLevel = FindRecordTypeLevel(_recordTypes, RecordUriText(_parentRecordType));
    }
    RecordTypeInfos offered;
    for (const RecordTypeInfo& type : _recordTypes) {
        const bool candidate = (!filterUri.empty() && filterUri.Equals(type.uri.c_str())) ||
                               type.isFolder == wantFolder;
        const bool belowParent =
            parentLevel == -1 || type.containerLevel < parentLevel ||
            (type.containerLevel == parentLevel && type.containerLevelInclusive);
        if (candidate && belowParent) {
            offered.push_back(type);
        }
    }
    return offered;
}

// Searches for the kind given by _isFolder, not by isEmail. It tries the configured e-mail type
// first among offered non-folder types, then the first offered type of that kind, so a filterUri
// match of the other kind is never returned. If none is found, the HRESULT is thrown.
RecordTypeInfo CKIVOHPRMFieldSetInfo::GetDefaultRecordTypeForMessage(bool isEmail,
                                                                     const CStdStr& filterUri) {
    const RecordTypeInfos offered = GetFilteredRecordTypes(filterUri, _isFolder);
    const CStdStr& emailType = isEmail ? EmailRecordType() : CStdStr();
    if (!emailType.empty()) {
        for (const RecordTypeInfo& type : offered) {
            if (!type.isFolder && type.name.Equals(emailType.c_str())) {
                return type;
            }
        }
    }
    for (const RecordTypeInfo& type : offered) {
        if (type.isFolder == _isFolder) {
            return type;
        }
    }
    LS_LOG_ERROR << "No record types available IgnoreFolderTypes:" << 1;
    throw kNoRecordTypeAvailable;
}

// Sets _isFolder as a lasting side effect. When DirRecordType names types, only the first counts;
// if that type is not offered, the call throws instead of taking another offered type.
RecordTypeInfo CKIVOHPRMFieldSetInfo::GetDefaultRecordTypeForFolder() {
    _isFolder = true;
    const RecordTypeInfos offered = GetFilteredRecordTypes(CStdStr(), true);
    const std::vector<CStdStr>& configured = DirRecordTypes();
    if (!configured.empty()) {
        for (const RecordTypeInfo& type : offered) {
            if (type.name.Equals(configured.front().c_str())) {
                return type;
            }
        }
    } else if (!offered.empty()) {
        return offered.front();
    }
    LS_LOG_ERROR << "No folder record types available";
    throw kNoRecordTypeAvailable;
}
