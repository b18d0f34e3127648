/*
 * Lists the records a container search returns and turns each one into a sub-folder or an item.
 * Both are held in parallel vectors, where one position names the same entry in every vector.
 * SyncContainerRecords marks the listing call open, builds the search URL with the page size, and
 * runs start, fetch and finish in that order on one shared RecordSearch. ListRecord sorts a single
 * record and passes it to AddSubFolder or AddItem, and the Get* accessors read the vectors back by
 * position. SyncSubContainers runs a second search limited to the container types and adds only
 * the containers not listed yet. The property lists and the property set name are read from
 * settings once, at their first call, and then kept.
 */
#include <algorithm>

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/ListingWalk.h"
#include "KIVOHPRMSync/filter/LocationText.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServerRevision.h"
#include "KIVOHPRMSync/filter/ServiceDateText.h"

namespace {

// The properties every record search asks for.
constexpr const char16_t* kListingProperties =
    u"Uri,RecordTitle,DateLastUpdated,RecordDateModified,RecordIsElectronic,RecordIsContainer,"
    u"Url,RecordExtension,RecordRecordType,RecordCreator,RecordAuthor,RecordRevisionNumber,"
    u"RecordLastPartRecord,RecordNumber,RecordCheckedOutTo,RecordCheckedInBy,"
    u"RecordDateFinalized,RecordDateCreated";

CStdStr ReadText(const char16_t* name, const CStdStr& defaultValue) {
    return LSSetting::GetInstance().GetUserString(name, defaultValue);
}

// Appends `name` to the comma-separated `list`; nothing for an empty name.
void AppendProperty(CStdStr& list, const CStdStr& name) {
    if (name.empty()) {
        return;
    }
    // A comma is added only when the list has text that does not already end in one. For example,
    // "A," plus "B" gives "A,B", and "" plus "B" gives "B" with no leading comma.
    if (!list.empty() && list.back() != u',') {
        list += u",";
    }
    list += name;
}

// `type` is one of the container record types.
bool IsContainerType(const RecordTypeEntries& containerTypes, LONGLONG type) {
    return FindRecordTypeEntry(containerTypes, type) != nullptr;
}

// The record's uri, or 0 after an error line for a record without a usable one.
LONGLONG RecordUriOf(const Json::Value& record) {
    const LONGLONG uri = GetJsonInt(record, "Uri", 0);
    // A missing Uri reads as 0, so zero, negative and absent uris all count as unusable. Callers
    // test `uri <= 0` themselves and skip the record.
    if (uri <= 0) {
        LS_LOG_ERROR << "Skipping a listed record without a uri";
    }
    return uri;
}

// The uri of the record's record type; -1 when it has none.
LONGLONG RecordTypeOf(const Json::Value& record) {
    // Reads the Uri inside the RecordRecordType object, so -1 comes back when either that object
    // or its Uri is absent.
    return GetJsonInt(JsonMember(record, "RecordRecordType"), "Uri", -1);
}

// The URL of a listed element by `index` into `urls`: see GetFolderUrl.
HRESULT ListedUrl(const std::vector<CStdStr>& urls, LONG index, CStdStr& url) {
    url.clear();
    // A negative index means there is no element. It is not an error: the result is S_OK with an
    // empty url.
    if (index < 0) {
        return S_OK;
    }
    // An index past the end is an error, and url is left cleared.
    if (static_cast<size_t>(index) >= urls.size()) {
        LS_LOG_ERROR << ": Invalid ItemIndex: " << index;
        return E_INVALIDARG;
    }
    url = urls[static_cast<size_t>(index)];
    return S_OK;
}

}  // namespace

void KIVOHPRMSyncFilterImpl::SyncContainerRecords(ILSPropertyMap* folderMap, CStdStr& query,
                                                  const RecordTypeEntries& containerTypes,
                                                  ContentMode mode, bool isClassification) {
    // Returns before `_listingCallOpen` is set, so this mode leaves the listing state untouched.
    if (mode == ContentMode::Nothing) {
        LS_LOG_DIAG << "Nothing to sync";
        return;
    }
    // Stays true from here until FinishRecordSearch has returned.
    _listingCallOpen = true;
    _listing.listingQuery = query;
    // `search` carries the container types and the mode to ListRecord. Across pages it also
    // gathers the item count, the batch ids and whether the newest record has been taken.
    RecordSearch search{containerTypes, mode};
    StartRecordSearch(folderMap, query, search);
    // Only a search across folders asks where each record is filed.
    const CStdStr searchUrl =
        BuildContentQueryUrl(_serviceUrl, query, isClassification,
                             _listing.withContainer ? u",RecordContainer" : u"") +
        FormatString(u"&pageSize=%d", GetPageSize());
    FetchRecordPages(query, searchUrl, search);
    FinishRecordSearch(folderMap, query, search);
    _listingCallOpen = false;
}

void KIVOHPRMSyncFilterImpl::ListRecord(const Json::Value& record, RecordSearch& search) {
    // Counted first: a record that is not listed still counts against the item limit.
    ++search.numItemsReturned;
    const LONGLONG uri = RecordUriOf(record);
    // A record without a usable uri still counts toward the item limit, but it adds no permission
    // mask, item or sub-folder.
    if (uri <= 0) {
        return;
    }
    const CStdStr uriText = RecordUriText(uri);
    const CStdStr fileName = GetRecordFileName(record);
    // A record is a container when its RecordIsContainer flag says so or when its record type is
    // one of containerTypes. So a record whose flag is false but whose type uri is in
    // containerTypes still becomes a sub-folder.
    const bool container = GetJsonValueBool(JsonMember(record, "RecordIsContainer")) ||
                           IsContainerType(search.containerTypes, RecordTypeOf(record));
    // Being a container wins over the file extension. A non-container with a message extension
    // gets Email, and every other record gets Document.
    const PermissionKind kind = container                          ? PermissionKind::Container
                                : IsMessageFileExtension(fileName) ? PermissionKind::Email
                                                                   : PermissionKind::Document;
    _listing.childPermMasks.emplace(uriText, GeneratePermMaskForItem(record, kind, uri));
    // The newest record of a listing from its first record is the next lower bound.
    if (!search.resumed && !search.newestTaken && GetIncrementalSyncSettings()) {
        _listing.incrDocId = uriText;
        _listing.incrDate =
            DateBoundText(GetJsonWString(JsonMember(record, "DateLastUpdated"), "DateTime"));
    }
    // This is set after the first record with a usable uri, so only that record can set the
    // incremental bound. A resumed search never sets it.
    search.newestTaken = true;
    // Items mode skips containers and SubFolders mode skips items; any other mode keeps both. The
    // permission mask above is stored whatever the mode.
    if (container) {
        if (search.mode != ContentMode::Items) {
            AddSubFolder(record, uriText, fileName, search.batchIds);
        }
    } else if (search.mode != ContentMode::SubFolders) {
        AddItem(record, uriText, fileName);
    }
}

void KIVOHPRMSyncFilterImpl::AddSubFolder(const Json::Value& record, const CStdStr& uriText,
                                          CStdStr name, std::vector<CStdStr>& batchIds) {
    // A record number is appended to the display name in brackets after passing through
    // MakeRecordNumberSafe. For example, name "Plans" with number "7" gives "Plans [7]".
    const CStdStr number = GetPropertyValueText(record, "RecordNumber");
    if (!number.empty()) {
        name += FormatString(u" [%s]", MakeRecordNumberSafe(number));
    }
    // The location, name and URL vectors grow together, so `size - 1` of the names addresses this
    // folder in all three and in SetSubFolderProperty.
    batchIds.push_back(uriText);
    _subFolderLocations.push_back(MakeLocation(_serviceUrl, uriText));
    _subFolderNames.push_back(name);
    _subFolderUrls.push_back(GetPropertyValueText(record, "Url"));
    const auto index = static_cast<unsigned>(_subFolderNames.size() - 1);
    // A record without a record type stores the text of -1 here.
    SetSubFolderProperty(index, CStdStr(NamedProperties::KIVORecordType),
                         RecordUriText(RecordTypeOf(record)));
    PropertyValues properties;
    SetPropsFromRecordJson(record, properties);
    for (const auto& [propertyName, value] : properties) {
        SetSubFolderProperty(index, propertyName, value);
    }
}

void KIVOHPRMSyncFilterImpl::AddItem(const Json::Value& record, const CStdStr& uriText,
                                     const CStdStr& fileName) {
    // The six item vectors grow together, so `index` names this item in each of them and in
    // `_lastModifiedCache`.
    _itemLocations.push_back(uriText);
    _itemRevisions.push_back(RevisionOf(record));
    _itemServerRevisions.push_back(ServerRevisionText(record));
    _itemServerCreated.push_back(ServerCreatedText(record));
    _itemServerCreators.push_back(CreatorUriText(record));
    _itemNames.push_back(fileName);
    _itemUrls.push_back(GetPropertyValueText(record, "Url"));
    const auto index = static_cast<unsigned>(_itemNames.size() - 1);
    _lastModifiedCache[index] = GetDateLastUpdated(record);

    const bool isMessage = IsMessageFileExtension(fileName);
    const CStdStr extension = GetRecordExtension(record);
    PropertyValues properties;
    // fromUser, the checkout user, extension and the form region class are always set. toUser and
    // receivedDate are set only when they are non-empty.
    properties[u"fromUser"] = GetFromUserValue(isMessage, record);
    if (CStdStr to = GetToUserValue(record); !to.empty()) {
        properties[u"toUser"] = std::move(to);
    }
    properties[CStdStr(NamedProperties::OwsCheckoutUser)] = GetCheckedOutToName(record);
    if (CStdStr received = GetReceivedDateValue(isMessage, record); !received.empty()) {
        properties[u"receivedDate"] = std::move(received);
    }
    properties[u"extension"] = extension;
    const CStdStr formClass = GetDocumentMessageClass(RecordTypeOf(record), extension);
    properties[CStdStr(NamedProperties::QuellixFormRegionClass)] = formClass;
    LS_LOG_DIAG << "Synced item has form region class" << formClass;
    // DocIdProperty is assigned after SetPropsFromRecordJson, so the record number is what ends up
    // under that name.
    SetPropsFromRecordJson(record, properties);
    properties[u"DocIdProperty"] = GetPropertyValueText(record, "RecordNumber");
    for (const auto& [name, value] : properties) {
        SetItemProperty(index, name, value);
    }
}

CStdStr KIVOHPRMSyncFilterImpl::BuildContentQueryUrl(const CStdStr& serviceUrl,
                                                     const CStdStr& query, bool isClassification,
                                                     const CStdStr& moreProperties) {
    // Three cases. If folder permissions are not inherited, or this is a classification, the
    // Record endpoint is used and `extra` starts with a comma. That comma extends the properties
    // list with EnabledCommandIds before it adds the selected-ids parameter. Otherwise an enabled
    // stream search switches to StreamSearch with TrimType=Record, and failing both the URL is a
    // plain Record search.
    CStdStr endpoint = u"Record";
    CStdStr extra;
    if (!GetInheritDocPermFromFolder() || isClassification) {
        extra = FormatString(u",%s%s", u"EnabledCommandIds&cid_SelectedIds=", kRecordCommandIds);
    } else if (GetStreamSearch()) {
        endpoint = u"StreamSearch";
        extra = u"&TrimType=Record";
    }
    return FormatString(
        u"%s/%s?q=%s&propertySets=%s&properties=%s%s&format=json&ExcludeCount=true&sortBy=updated-",
        serviceUrl, endpoint, query, GetContentPropertySetName(),
        CStdStr(GetRecordPropertyList() + moreProperties), extra);
}

CStdStr KIVOHPRMSyncFilterImpl::GetRecordPropertyList() {
    // Built once, from the settings as they stand at the first call; later changes to those
    // settings are not seen. AppendProperty skips any field name that is empty.
    static const CStdStr list = [] {
        CStdStr properties = kListingProperties;
        AppendProperty(properties, GetFromUserFieldName());
        AppendProperty(properties, GetToUserFieldName());
        AppendProperty(properties, GetReceivedDateUserFieldName());
        AppendProperty(properties, GetPropsToSync());
        return properties;
    }();
    return list;
}

CStdStr KIVOHPRMSyncFilterImpl::GetContentPropertySetName() {
    // When PropsToSync names properties, no property set is asked for and the name is empty.
    // Otherwise the name comes from the setting, with All as its default.
    static const CStdStr name = GetPropsToSync().empty()
                                    ? ReadText(u"HPRMSync.GetContentPropertySetName", u"All")
                                    : CStdStr();
    return name;
}

CStdStr KIVOHPRMSyncFilterImpl::GetPropsToSync() {
    static const CStdStr properties = [] {
        // Whitespace is trimmed first, then the outer commas. For example, " ,A,B, " becomes
        // "A,B", while commas between names are kept.
        CStdStr text = ReadText(u"HPRMSync.PropsToSync", CStdStr());
        text.Trim();
        text.TrimLeft(u",");
        text.TrimRight(u",");
        return text;
    }();
    return properties;
}

void KIVOHPRMSyncFilterImpl::SyncSubContainers(const CStdStr& query,
                                               const RecordTypeEntries& containerTypes,
                                               const ListingCursor& listed,
                                               std::vector<CStdStr>& batchIds) {
    // With no container types there is nothing to search for, and batchIds is left as it is.
    if (containerTypes.empty()) {
        return;
    }
    std::vector<CStdStr> types;
    for (const RecordTypeEntry& entry : containerTypes) {
        types.push_back(RecordUriText(entry.Uri));
    }
    // The query is narrowed to `AND type:` followed by the comma-joined type uris.
    // isClassification is passed as true, so this search always uses the Record endpoint with the
    // command ids.
    const CStdStr url =
        BuildContentQueryUrl(
            _serviceUrl, query + FormatString(u" AND type:%s", JoinStrings(types, u",")), true) +
        FormatString(u"&pageSize=%d", GetPageSize());
    // The containers the listing read before, by pass or by this call, are passed over.
    ListingCursor cursor = listed;
    // Only the copy is moved to 1; the caller's `listed` cursor is unchanged.
    cursor.SetNext(1);
    // `fetch` appends `&start=` with the offset it is given to the same URL, and `read` takes each
    // record of a page. No stop or restart hooks are set.
    ListingWalk walk("Sub-container search", cursor, GetPageSize(), false,
                     {.fetch =
                          [&](LONG start, Json::Value& reply) {
                              Json::Reader reader;
                              ReadServicePage(url + FormatString(u"&start=%d", start), reader,
                                              reply);
                          },
                      .stop = nullptr,
                      .read = [&](const Json::Value& record) { AddSubContainer(record, batchIds); },
                      .restart = nullptr});
    walk.Run();
}

void KIVOHPRMSyncFilterImpl::AddSubContainer(const Json::Value& record,
                                             std::vector<CStdStr>& batchIds) {
    // Records that are not convertible to Record are dropped without any log line.
    if (!IsConvertible(record, "Record")) {
        return;
    }
    const LONGLONG uri = RecordUriOf(record);
    const CStdStr uriText = RecordUriText(uri);
    // A container already in `_subFolderLocations` under the same location is skipped, so one
    // found by the main listing is not added twice.
    if (uri <= 0 || std::find(_subFolderLocations.begin(), _subFolderLocations.end(),
                              MakeLocation(_serviceUrl, uriText)) != _subFolderLocations.end()) {
        return;
    }
    _listing.childPermMasks.emplace(
        uriText, GeneratePermMaskForItem(record, PermissionKind::Container, uri));
    // Unlike ListRecord, the folder name here is RecordTitle and not the record's file name.
    AddSubFolder(record, uriText, GetPropertyValueText(record, "RecordTitle"), batchIds);
}

CStdStr KIVOHPRMSyncFilterImpl::MakeRecordNumberSafe(const CStdStr& number) {
    // The characters are read once, with backslash and slash as the default.
    static const CStdStr characters = ReadText(u"HPRMSync.RecNumCharsToMakeSafe", u"\\/");
    LS_LOG_DIAG << "Replacing chars: " << characters << " in Record Number: " << number
                << " with spaces.";
    return ReplaceCharsWithSpace(number, characters);
}

CStdStr KIVOHPRMSyncFilterImpl::GetItemRemoteLocation(unsigned index) {
    // The index is not checked here, so it must be below the item count. The server revision,
    // created and creator getters below instead return "" for an out-of-range index.
    return _itemLocations[index];
}

LONG KIVOHPRMSyncFilterImpl::GetItemRemoteVersion(unsigned index) {
    return _itemRevisions[index];
}

CStdStr KIVOHPRMSyncFilterImpl::GetItemServerRevision(unsigned index) {
    return index < _itemServerRevisions.size() ? _itemServerRevisions[index] : CStdStr();
}

CStdStr KIVOHPRMSyncFilterImpl::GetItemServerCreated(unsigned index) {
    return index < _itemServerCreated.size() ? _itemServerCreated[index] : CStdStr();
}

CStdStr KIVOHPRMSyncFilterImpl::GetItemServerCreator(unsigned index) {
    return index < _itemServerCreators.size() ? _itemServerCreators[index] : CStdStr();
}

CStdStr KIVOHPRMSyncFilterImpl::GetSubFolderRemoteLocation(unsigned index) {
    // The index is not checked, so it must be below the sub-folder count.
    return _subFolderLocations[index];
}

HRESULT KIVOHPRMSyncFilterImpl::GetFolderUrl(const CStdStr& /*location*/, CStdStr& url,
                                             LONG index) {
    // `location` is ignored; only `index` picks the URL, and -1 gives S_OK with an empty url.
    return ListedUrl(_subFolderUrls, index, url);
}

HRESULT KIVOHPRMSyncFilterImpl::GetFileUrl(const CStdStr& /*location*/, CStdStr& url, LONG index) {
    return ListedUrl(_itemUrls, index, url);
}
