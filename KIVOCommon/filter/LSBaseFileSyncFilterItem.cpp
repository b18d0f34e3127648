// Item properties: the identity of a listed item, its full property set (one string-array call
// for every text property), the remote file id and browser address of an item, and the local
// path of an item's copy.

#include <ios>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LSSafeArrayVector.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/com/ComError.h"
#include "platform/net/UrlUserInfo.h"

using LSPropertyHelpers::trySetStrProp;

namespace {

constexpr const char* kBasicPropsSite = "LSBaseFileSyncFilter::raw_GetItemBasicProps";
constexpr const char* kSetPropsSite = "LSBaseFileSyncFilter::raw_SetItemProperties";

// The text after the last "." of `name`; empty without a dot or with nothing after it.
CStdStr ExtensionOf(const CStdStr& name) {
    // rfind takes the last dot, so "report.v2.docx" yields "docx". Both "notes." (the dot is the
    // final character) and "README" (no dot) yield an empty extension.
    const auto dot = name.rfind(u'.');
    if (dot == CStdStr::npos || dot + 1 >= name.size()) {
        return CStdStr();
    }
    return CStdStr(name.substr(dot + 1));
}

// Appends the string-array line "name<TAB>value".
void AddLine(std::vector<CStdStr>& lines, const CStdStr& name, const CStdStr& value) {
    // For name "Prop" and value "x" the line is "Prop\tx". The name comes first, then a tab, then
    // the value, with nothing escaped.
    lines.push_back(name + u"\t" + value);
}

// Returns a pointer into `map`, or null when `key` is absent. The pointer is only good while that
// map lives unchanged, so callers look values up in a map they hold for the whole use.
const CStdStr* Find(const LSBaseFileSyncFilter::PropertyValues& map, const char16_t* key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Hands every line to the host in one put_ItemStrArray call; a failure is raised as
// _com_error with ILSPropertyMap's IID. The array is destroyed in every case.
void PutLines(ILSPropertyMap* item, const std::vector<CStdStr>& lines) {
    // `array` owns the SAFEARRAY built from `lines`. `value` only borrows it through parray and is
    // never cleared here, so the array is released once, by the destructor of `array`.
    LSSafeArrayVector array(lines);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = array.Array();
    const HRESULT hr = item->put_ItemStrArray(value);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to set string properties " << LogHr(hr);
        _com_issue_errorex(hr, item, uuidof<ILSPropertyMap>());
    }
}

}  // namespace

// Guards every indexed read of the per-item vectors. An index equal to the item count is already
// out of range. The bare HRESULT thrown here is caught and returned by raw_SetItemProperties; in
// raw_GetItemBasicProps it leaves the lambda.
void LSBaseFileSyncFilter::CheckItemIndex(unsigned index) const {
    if (index >= _itemNames.size()) {
        LS_LOG_ERROR << "No listed item " << index;
        throw E_INVALIDARG;
    }
}

// ---- Basic properties ----

HRESULT LSBaseFileSyncFilter::raw_GetItemBasicProps(SHORT index, ILSPropertyMap* item) {
    return GuardedCall(kBasicPropsSite, __FILE__, __LINE__, [&] {
        LS_LOG_DIAG << kBasicPropsSite;
        if (item == nullptr) {
            return E_POINTER;
        }
        // In a pass started by string (raw_SetSyncStartPointByString sets _mainFolderPass), the
        // item describes the start folder itself. `index` is then ignored, the version is fixed at
        // 1, and no file name, extension or URL is written.
        if (_mainFolderPass) {
            LS_LOG_DIAG << "About to get new registration for folder:" << _folderLeafName;
            // The unique id is the hash of the location with any URL user info removed (see
            // GetLocationHash). Two addresses that differ only in user info therefore get the same
            // id.
            trySetStrProp(item, NamedProperties::UniqueId, GetLocationHash(_folderLocation));
            item->put_ItemNum(NamedProperties::VersionId, 1);
            trySetStrProp(item, NamedProperties::DisplayName, _folderLeafName);
            LS_LOG_DIAG << "Stored new registration for folder:" << _folderLeafName;
            return S_OK;
        }
        // Going through USHORT reads the 16-bit index as unsigned: -1 becomes 65535, not a huge
        // 32-bit value. CheckItemIndex then rejects it unless that many items were listed.
        const unsigned i = static_cast<USHORT>(index);
        LS_LOG_DIAG << "Starting regular raw_GetItemBasicProps " << i;
        CheckItemIndex(i);
        const CStdStr name = _itemNames[i];
        const CStdStr location = GetItemRemoteLocation(i);
        const LONG version = GetItemRemoteVersion(i);
        LS_LOG_DIAG << kBasicPropsSite << ": Getting properties for : " << _folderLocation << "\\"
                    << name;
        // The extension comes from the item's name, not from its remote location.
        const CStdStr extension = ExtensionOf(name);
        const CStdStr uniqueId = GetLocationHash(location);
        trySetStrProp(item, NamedProperties::UniqueId, uniqueId);
        item->put_ItemNum(NamedProperties::VersionId, version);
        trySetStrProp(item, NamedProperties::DisplayName, GetItemDisplayName(i, name));
        trySetStrProp(item, NamedProperties::FileName, name);
        trySetStrProp(item, NamedProperties::Extension, extension);
        // Only when external attachments are used does the item get a local copy path. The cached
        // date is passed, but GetLocalItemPath in this class does not use it.
        if (UseExternalAttachments()) {
            const DATE date = CacheLastModified(static_cast<USHORT>(i));
            trySetStrProp(item, NamedProperties::ExternalAttachmentFilename,
                          GetLocalItemPath(location, version, date));
        }
        trySetStrProp(item, NamedProperties::QuellixFromServerFileName, name);
        // Server revision, creation time and creator are each written only when non-empty, so an
        // empty value from the server leaves the item's existing property untouched in this call.
        if (const CStdStr revision = GetItemServerRevision(i); !revision.empty()) {
            trySetStrProp(item, NamedProperties::KIVOServerRevision, revision);
        }
        if (const CStdStr created = GetItemServerCreated(i); !created.empty()) {
            trySetStrProp(item, NamedProperties::KIVOServerCreated, created);
        }
        if (const CStdStr creator = GetItemServerCreator(i); !creator.empty()) {
            trySetStrProp(item, NamedProperties::KIVOServerCreator, creator);
        }
        // `false` stores the location itself as the file id, without asking GetFileIdForLocation.
        // Its HRESULT is not checked.
        StoreRemoteFileId(location, item, false);
        // A GetFileUrl failure here is handed to StoreUrl with its HRESULT instead of going
        // through ThrowOnFailure as in WriteItemProperties. The result of SetupFileUrl is ignored.
        SetupFileUrl(location, static_cast<LONG>(i), item);
        LS_LOG_DIAG << kBasicPropsSite << ": Properties are: " << name << ", " << extension << ", "
                    << uniqueId;
        return S_OK;
    });
}

// ---- Full property set ----

HRESULT LSBaseFileSyncFilter::raw_SetItemProperties(SHORT index, ILSPropertyMap* item) {
    return GuardedCall(kSetPropsSite, __FILE__, __LINE__, [&] {
        if (item == nullptr) {
            return E_POINTER;
        }
        if (_mainFolderPass) {
            return raw_SetMainFolderProperties(item);
        }
        // Same USHORT conversion as in raw_GetItemBasicProps, so a negative index becomes a large
        // positive one that CheckItemIndex rejects.
        const unsigned i = static_cast<USHORT>(index);
        // An HRESULT thrown by CheckItemIndex or by the GetFileUrl check is logged with the index
        // in hex and returned as the call's result. Other exception types leave the lambda
        // uncaught here.
        try {
            return WriteItemProperties(i, item);
        } catch (HRESULT hr) {
            LS_LOG_ERROR << kSetPropsSite << ": Caught exception " << LogHr(hr)
                         << " for index :" << std::hex << i;
            return hr;
        }
    });
}

HRESULT LSBaseFileSyncFilter::WriteItemProperties(unsigned index, ILSPropertyMap* item) {
    CheckItemIndex(index);
    const auto hash = _contentHashes.find(index);
    // An item with no entry in _contentHashes gets an empty hash, and SetMapiProperties then adds
    // no ETag line.
    const CStdStr contentHash = hash == _contentHashes.end() ? CStdStr() : hash->second;
    const CStdStr location = GetItemRemoteLocation(index);
    const CStdStr name = _itemNames[index];
    CStdStr url;
    ThrowOnFailure(GetFileUrl(location, url, static_cast<LONG>(index)), kSetPropsSite,
                   ": GetFileUrl failed ");

    // A message file in a normal pass brings its own sender and recipients.
    bool skip = false;
    CStdStr from;
    CStdStr to;
    // Metadata and sender/recipients are read for every non-message file, and for message files
    // only in a header-only pass. A message file in a normal pass keeps empty from/to and `skip`
    // false.
    if (_headerOnly || !IsMessageFileExtension(name)) {
        skip = SkipItemMetadata(location, item);
        if (!skip) {
            from = GetItemProperty(index, u"fromUser", CStdStr());
            to = GetItemProperty(index, u"toUser", CStdStr());
        }
    }

    // A forceReadOnly value of exactly "1" settles read-only without asking the server. An absent
    // value defaults to "0", and like any other value it leads to isItemReadOnly, which may also
    // fill `mask`.
    bool readOnly = GetItemProperty(index, u"forceReadOnly", u"0") == u"1";
    CStdStr mask;
    if (!readOnly) {
        const HRESULT hr = isItemReadOnly(location, &readOnly, &mask);
        if (FAILED(hr)) {
            LS_LOG_ERROR << kSetPropsSite << "Failed to determine if item is readonly";
            return hr;
        }
    }
    // PermissionMask runs on both branches, so a forced read-only item still gets a mask, built
    // from readOnly true and an empty server mask.
    mask = PermissionMask(readOnly, mask, kSetPropsSite);

    // A copy: the hooks called while writing may let the host list the folder again.
    const bool hasServerMap = index < _itemProperties.size();
    const PropertyValues serverMap = hasServerMap ? _itemProperties[index] : PropertyValues();
    // try_emplace adds 0.0 for an item with no cached date and leaves an existing entry alone. An
    // uncached item is thus written with DATE 0.0, the OLE epoch of 30 Dec 1899, and the cache
    // keeps that 0.0.
    const DATE lastModified = _lastModifiedCache.try_emplace(index, 0.0).first->second;
    // The server map is passed as null when the index has no entry in _itemProperties. That makes
    // SetMapiProperties skip the receivedDate lookup and all server-map lines.
    SetMapiProperties(item, lastModified, contentHash, location, name, url, from, to, mask,
                      hasServerMap ? &serverMap : nullptr, skip);
    return S_OK;
}

void LSBaseFileSyncFilter::SetMapiProperties(
    ILSPropertyMap* item, DATE lastModified, const CStdStr& contentHash, const CStdStr& location,
    const CStdStr& fileName, const CStdStr& url, const CStdStr& fromUser, const CStdStr& toUser,
    const CStdStr& permissionMask, const PropertyValues* serverMap, bool skipItemMetadata) {
    // A failed date write is only logged; the text lines are still collected and written
    // afterwards.
    if (FAILED(item->put_ItemDate(NamedProperties::RemoteFileLastModified, lastModified))) {
        LS_LOG_ERROR << "Failed to set property on property map";
    }
    std::vector<CStdStr> lines;
    if (!contentHash.empty()) {
        AddLine(lines, NamedProperties::QuellixFromServerETag, contentHash);
    }
    AddLine(lines, NamedProperties::QuellixFromServerFileName, fileName);
    // The file id is written straight onto the item rather than as a line, and its result is
    // ignored.
    StoreRemoteFileId(location, item, false);
    if (!url.empty()) {
        AddLine(lines, NamedProperties::QuellixFromServerFileUrl, url);
    }
    // A message file brings its own header properties, unless a header-only pass keeps them.
    const bool ownHeaders = (!_headerOnly || skipItemMetadata) && IsMessageFileExtension(fileName);
    if (!ownHeaders) {
        // Delivery time falls back to lastModified when there is no server map, no receivedDate
        // key, or its text fails to convert to a local date.
        DATE delivery = lastModified;
        const CStdStr* received =
            serverMap == nullptr ? nullptr : Find(*serverMap, u"receivedDate");
        _variant_t converted;
        if (received != nullptr &&
            LSSyncHelper::UtcTextToLocalVariant(false, converted, *received)) {
            delivery = converted.date;
        }
        if (FAILED(item->put_ItemDate(NamedProperties::TagMessageDeliveryTime, delivery))) {
            LS_LOG_ERROR << "LSBaseFileSyncFilter::SetMapiProperties"
                         << "Failed to set property on property map";
        }
        if (!fromUser.empty()) {
            // The same user text fills both the sender name and the sent-representing name.
            AddLine(lines, NamedProperties::TagSenderName, fromUser);
            AddLine(lines, NamedProperties::TagSentRepresentingName, fromUser);
        }
        if (!toUser.empty()) {
            AddLine(lines, NamedProperties::TagDisplayTo, toUser);
        }
    }
    if (!permissionMask.empty()) {
        AddLine(lines, NamedProperties::OwsPermMask, permissionMask);
    }
    if (serverMap != nullptr) {
        AddServerMapLines(item, *serverMap, fileName, lines);
    }
    // Every text line gathered above, including the server-map lines, goes to the host here in one
    // array. A failure throws, after the date, file id and field values have already been written.
    PutLines(item, lines);
}

void LSBaseFileSyncFilter::AddServerMapLines(ILSPropertyMap* item, const PropertyValues& serverMap,
                                             const CStdStr& fileName, std::vector<CStdStr>& lines) {
    // Only keys starting with the filter name and "-" are copied as lines. With filter "Docs",
    // "Docs-Owner" is kept and "Owner" is not.
    const CStdStr prefix = GetFilterName() + u"-";
    ILSKIVOFieldSetInfoPtr fieldSet;
    // Field info is looked up only while a repository map is held, which runs from raw_StartSync
    // until raw_EndSync clears it. Outside that, prefixed keys still become lines but are not set
    // as typed fields.
    if (_repositoryMap) {
        ILSKIVOFieldSetInfo* handedOut = nullptr;
        GetFieldSetInfoOrThrow(
            _itemFieldSetCache, &handedOut, _repositoryMap, _folderMap,
            [this](ILSKIVOFieldSetInfo** out) { return GetFieldSetInfoInternal(out); });
        // `false` makes the smart pointer take over the reference handed out instead of adding
        // another one.
        fieldSet = ILSKIVOFieldSetInfoPtr(handedOut, false);
    }
    for (const auto& [key, value] : serverMap) {
        if (!key.starts_with(prefix)) {
            continue;
        }
        AddLine(lines, key, value);
        if (!fieldSet) {
            continue;
        }
        ILSKIVOFieldInfo* info = nullptr;
        HRESULT hr = fieldSet->raw_getFieldInfo(_bstr_t(key.c_str()), &info);
        // Wrapped before the hr check so that a pointer returned together with a failure is still
        // released.
        const ILSKIVOFieldInfoPtr field(info, false);
        if (FAILED(hr)) {
            LS_LOG_DIAG << "LSSyncHelper::raw_getFieldInfo failed hr: " << LogHr(hr)
                        << " for field: " << key;
            continue;
        }
        hr = LSSyncHelper::setFieldValue(field, item, value);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "LSSyncHelper::setFieldValue failed hr:" << LogHr(hr);
        }
    }
    // Named by the literal key rather than by the prefix, so it is copied whatever the filter
    // name.
    if (const CStdStr* version = Find(serverMap, u"QuellixFromServerVersion")) {
        AddLine(lines, NamedProperties::QuellixFromServerVersion, *version);
    }
    const CStdStr* extension = Find(serverMap, u"extension");
    const CStdStr* formClass = Find(serverMap, u"Quellix.FormRegionClass");
    // A form region class is written only when non-empty. For a .msg item it may first have
    // ".Post." parts rewritten.
    if (formClass != nullptr && !formClass->empty()) {
        CStdStr messageClass = *formClass;
        FixMessageClassForMsgFile(extension == nullptr ? CStdStr() : *extension, item,
                                  messageClass);
        AddLine(lines, NamedProperties::QuellixFormRegionClass, messageClass);
    }
    // These are written also when empty.
    for (const CStdStr& name :
         {CStdStr(NamedProperties::OwsCheckoutUser), CStdStr(NamedProperties::KIVODuplicateHash),
          GetEmailFileIdPropertyName()}) {
        // Only keys present in the map add a line; an absent key adds nothing, while a present
        // empty value still adds "name\t".
        if (const CStdStr* value = Find(serverMap, name.c_str())) {
            AddLine(lines, name, *value);
        }
    }
    const CStdStr* hasAttach = Find(serverMap, u"PR_HAS_ATTACH");
    if (hasAttach != nullptr && !hasAttach->empty()) {
        // Only the first character is read: "1" or "10" means attached, and "0", "true" or "yes"
        // mean not attached.
        const boolean attached = hasAttach->front() == u'1' ? 1 : 0;
        if (FAILED(item->put_ItemBool(NamedProperties::TagHasAttach, attached))) {
            LS_LOG_ERROR << "Failed to set hasAttach on downloaded item: " << fileName;
        }
    }
    const CStdStr* docId = Find(serverMap, u"DocIdProperty");
    if (docId != nullptr && !docId->empty()) {
        AddLine(lines, GetDocIdPropertyName(), *docId);
    }
    const CStdStr* docIdLib = Find(serverMap, u"DocIdLibProperty");
    if (docIdLib != nullptr && !docIdLib->empty()) {
        AddLine(lines, NamedProperties::KIVODocIdLib, *docIdLib);
    }
}

void LSBaseFileSyncFilter::FixMessageClassForMsgFile(const CStdStr& extension, ILSPropertyMap* item,
                                                     CStdStr& messageClass) {
    // The extension tested is the server map's "extension" value, not the one taken from the file
    // name.
    if (!extension.Equals(u"msg")) {
        return;
    }
    BSTR read = nullptr;
    const HRESULT hr = item->get_ItemStr(NamedProperties::TagMessageClass, &read);
    const _bstr_t held(read, false);
    // The class is rewritten when the item's message class cannot be read or starts with
    // "IPM.Note". Any other readable class, such as "IPM.Appointment", leaves messageClass
    // unchanged.
    if (SUCCEEDED(hr) && !CStdStr(held).starts_with(u"IPM.Note")) {
        return;
    }
    static constexpr std::u16string_view post = u".Post.";
    static constexpr std::u16string_view note = u".Note.";
    // Every ".Post." becomes ".Note.": "IPM.Post.Form.Post.X" turns into "IPM.Note.Form.Note.X".
    // Both strings are six characters, so the next search starts right after the replaced text.
    for (auto at = messageClass.find(post); at != CStdStr::npos;
         at = messageClass.find(post, at + note.size())) {
        messageClass.replace(at, post.size(), note);
    }
}

// ---- Identity and address writers ----

HRESULT LSBaseFileSyncFilter::StoreRemoteFileId(const CStdStr& location, ILSPropertyMap* item,
                                                bool askFilter) {
    // Filters that do not use remote file ids get nothing written and S_OK.
    if (!UsesRemoteFileIds()) {
        return S_OK;
    }
    // An empty id from GetFileIdForLocation falls back to the location, so the stored id is never
    // empty unless the location is.
    CStdStr id = askFilter ? GetFileIdForLocation(item, location) : location;
    if (id.empty()) {
        id = location;
    }
    return trySetStrProp(item, NamedProperties::QuellixFromServerFileId, id);
}

HRESULT LSBaseFileSyncFilter::SetupFileUrl(const CStdStr& location, LONG index,
                                           ILSPropertyMap* item) {
    CStdStr url;
    const HRESULT found = GetFileUrl(location, url, index);
    return StoreUrl(found, url, item, NamedProperties::QuellixFromServerFileUrl,
                    "LSBaseFileSyncFilter::SetupFileUrl", ": GetFileUrl failed ");
}

CStdStr LSBaseFileSyncFilter::GetStringHash(const CStdStr& text) {
    return CLSHash::GetHashForString(text);
}

CStdStr LSBaseFileSyncFilter::GetLocationHash(const CStdStr& location) {
    // Removing the URL user info before hashing keeps ids stable when only the user part of an
    // address differs.
    return GetStringHash(CStdStr(platform::WithoutUrlUserInfo(std::u16string_view(location))));
}

// ---- Local copy ----

CStdStr LSBaseFileSyncFilter::GetLocalItemPath(const CStdStr& location, LONG version,
                                               const DATE& /*date*/) {
    // Characters that cannot stand in a file name become spaces.
    const CStdStr reserved = u"\\/:?\"<>|";
    return FormatString(u"%s_%s/%s_%d",
                        ReplaceCharsWithSpace(_repositoryLocation, reserved).c_str(),
                        ReplaceCharsWithSpace(_folderLocation, reserved).c_str(),
                        ReplaceCharsWithSpace(location, reserved).c_str(), version);
}
