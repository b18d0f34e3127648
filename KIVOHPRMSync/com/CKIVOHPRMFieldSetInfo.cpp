/*
 * Implements the host-facing side of the field-set object, whose methods fall into three groups.
 * The describe calls (raw_getMessageContentType and raw_getDefaultContentTypeForFolderMessage) set
 * the item flags and the parent record type. The three initialize calls all end in
 * innerInitializeRepos. The read calls answer from the lists that a load fills. Most methods run
 * their body through GuardedCall with their own name and source location, and failures inside a
 * body are thrown as HRESULTs. The record types on offer are recomputed on each call from the
 * current flags, so a describe call between two reads can change what those reads see.
 */
#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "platform/com/ComError.h"
#include "platform/com/ImportWrappers.h"
#include "platform/comserver/ObjectEntry.h"

namespace {

// A list's size as a count.
HRESULT AnswerCount(LONG* out, std::size_t size) {
    return AnswerLong(out, static_cast<LONG>(size));
}

// The name and the uri of `type` into the two outs.
HRESULT AnswerNameAndUri(BSTR* name, BSTR* uri, const RecordTypeInfo& type) {
    // Both outs are checked before either string is allocated, so on E_POINTER neither out is
    // written.
    if (name == nullptr || uri == nullptr) {
        return E_POINTER;
    }
    *name = type.name.AllocSysString();
    *uri = type.uri.AllocSysString();
    return S_OK;
}

// `index` lies in 0 to size minus 1.
bool InRange(LONG index, std::size_t size) {
    // A negative index turns into a very large unsigned value, so one comparison rejects both
    // cases: -1 becomes 4294967295, which is never below a list size.
    return static_cast<ULONG>(index) < size;
}

}  // namespace

std::span<const platform::InterfaceEntry<CKIVOHPRMFieldSetInfo>>
CKIVOHPRMFieldSetInfo::InterfaceMap() {
    using Map = platform::InterfaceMap<CKIVOHPRMFieldSetInfo>;
    // IDispatch is answered with the IKIVOHPRMFieldSetInfo part of the object, so late-bound
    // callers reach the object's own dual interface.
    static constexpr platform::InterfaceEntry<CKIVOHPRMFieldSetInfo> map[] = {
        Map::Entry<IKIVOHPRMFieldSetInfo>(),
        Map::Entry<IDispatch, IKIVOHPRMFieldSetInfo>(),
        Map::Entry<ILSKIVOFieldSetInfo>(),
    };
    return map;
}

CKIVOHPRMFieldSetInfo::~CKIVOHPRMFieldSetInfo() = default;

CStdStr CKIVOHPRMFieldSetInfo::getContentTypeIdPropertyName() {
    return kRecordTypeUriPropertyName;
}

CStdStr CKIVOHPRMFieldSetInfo::getContentTypePropertyName() {
    return kRecordTypePropertyName;
}

HRESULT CKIVOHPRMFieldSetInfo::AnswerName(const std::vector<CStdStr>& names, LONG index,
                                          BSTR* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    // The null out is checked before the index, so a null out answers E_POINTER even when the
    // index is also out of range.
    return InRange(index, names.size()) ? AnswerText(name, names[index]) : E_INVALIDARG;
}

HRESULT CKIVOHPRMFieldSetInfo::raw_initializeFromReposWithDefaultContentType(
    ILSPropertyMap* repository, BSTR contentTypeIds, BSTR /*unused*/) {
    // The third argument is ignored. Passing true lets the load fall back to the first of the
    // caller's ids when no current record type is set yet.
    return GuardedCall(
        "CKIVOHPRMFieldSetInfo::raw_initializeFromReposWithDefaultContentType", __FILE__, __LINE__,
        [&] { return innerInitializeRepos(repository, BstrToStdStr(contentTypeIds), true); });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_initializeFromReposWithAllFields(ILSPropertyMap* repository,
                                                                    ILSPropertyMap* folder) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_initializeFromReposWithAllFields", __FILE__,
                       __LINE__, [&] {
                           if (folder != nullptr) {
                               // The folder's record type is read before the load, so the parent
                               // level is in place for later record-type filtering. This load
                               // passes no ids and no default.
                               ReadParentRecordType(folder);
                           }
                           return innerInitializeRepos(repository, CStdStr(), false);
                       });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_initializeFromContentTypeId(ILSPropertyMap* repository,
                                                               BSTR contentTypeIds,
                                                               BSTR contentTypeId, BSTR extra) {
    return GuardedCall(
        "CKIVOHPRMFieldSetInfo::raw_initializeFromContentTypeId", __FILE__, __LINE__, [&] {
            // The current record type is stored before the load runs, so the load keeps it instead
            // of falling back to the default. The call goes through the interface pointer, and its
            // result passes through platform::RaiseOnFailure.
            _contentTypeId = BstrToStdStr(contentTypeId);
            ILSKIVOFieldSetInfo* self = this;
            return platform::RaiseOnFailure(self->raw_initializeFromReposWithDefaultContentType(
                                                repository, contentTypeIds, extra),
                                            self);
        });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getShowPropertyPages(VARIANT_BOOL* show) {
    if (show == nullptr) {
        return E_POINTER;
    }
    *show = _showPropertyPages ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getFieldInfo(BSTR propertyName, ILSKIVOFieldInfo** fieldInfo) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getFieldInfo", __FILE__, __LINE__, [&] {
        RequireOut(fieldInfo);
        // Only fields that the last load put into _fieldAttributes can be described. Any other
        // property name answers E_INVALIDARG before any object is created.
        const auto attributes = _fieldAttributes.find(BstrToStdStr(propertyName));
        if (attributes == _fieldAttributes.end()) {
            return E_INVALIDARG;
        }
        void* created = nullptr;
        const HRESULT hr = platform::CreateObject<CKIVOHPRMFieldInfo>(
            TheModule, nullptr, uuidof<ILSKIVOFieldInfo>(), &created);
        if (FAILED(hr)) {
            throw hr;
        }
        // Passing false adopts the reference from creation without adding another. If Initialise
        // or SetRecordTypes throws, the smart pointer releases the object. Detach hands that
        // single reference to the caller.
        ILSKIVOFieldInfoPtr field(static_cast<ILSKIVOFieldInfo*>(created), false);
        // The downcast holds because the object was just created as a CKIVOHPRMFieldInfo.
        auto& info = static_cast<CKIVOHPRMFieldInfo&>(*field);
        info.Initialise(attributes->second, _isFolder);
        // For a new item, the field is given only the record types on offer (by folder mode and
        // parent level) rather than the whole catalogue.
        info.SetRecordTypes(
            _isNewMessage ? GetFilteredRecordTypes(CStdStr(), _isFolder) : _recordTypes,
            _contentTypeId);
        *fieldInfo = field.Detach();
        return S_OK;
    });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getDefaultContentTypeForFolder(BSTR* contentTypeId) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getDefaultContentTypeForFolder", __FILE__,
                       __LINE__, [&] {
                           RequireOut(contentTypeId);
                           // When no default folder record type exists, the throw from
                           // GetDefaultRecordTypeForFolder ends the call through the guard, and
                           // the out is not written.
                           return AnswerText(contentTypeId, GetDefaultRecordTypeForFolder().uri);
                       });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getDefaultContentTypeIdNameForFolder(BSTR* name,
                                                                        BSTR* contentTypeId) {
    return GuardedCall(
        "CKIVOHPRMFieldSetInfo::raw_getDefaultContentTypeIdNameForFolder", __FILE__, __LINE__, [&] {
            RequireOut(name);
            RequireOut(contentTypeId);
            return AnswerNameAndUri(name, contentTypeId, GetDefaultRecordTypeForFolder());
        });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getDefaultContentTypeForFolderMessage(ILSPropertyMap* item,
                                                                         BSTR* contentTypeId) {
    return GuardedCall(
        "CKIVOHPRMFieldSetInfo::raw_getDefaultContentTypeForFolderMessage", __FILE__, __LINE__,
        [&] {
            RequireOut(contentTypeId);
            // A null item and a document-class item both count as not e-mail. The flag stays
            // stored for later calls.
            _isEmail = item != nullptr && !LSSyncHelper::IsDocumentMessageClass(item);
            // An empty filter uri means no uri filter, so the default is chosen among all types of
            // the e-mail kind.
            return AnswerText(contentTypeId,
                              GetDefaultRecordTypeForMessage(_isEmail, CStdStr()).uri);
        });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getMessageContentType(ILSPropertyMap* item,
                                                         BSTR* contentTypeId) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getMessageContentType", __FILE__, __LINE__, [&] {
        // A null item is logged and rejected before the out is checked.
        if (item == nullptr) {
            LS_LOG_ERROR << "pMessage cannot be NULL";
            return E_POINTER;
        }
        RequireOut(contentTypeId);
        // The uri is read before any flag changes, so it reflects the item alone.
        const CStdStr uri = GetMessageRecordType(item);
        bool found = false;
        const LONG brandNew =
            LSPropertyHelpers::hasNumProp(item, NamedProperties::QuellixBrandNewMessage, found);
        // The item counts as new only when the property exists and equals 1. A missing property
        // means not new, whereas an object never described keeps the initial true.
        _isNewMessage = found && brandNew == 1;
        _isFolder =
            LSPropertyHelpers::getBoolProp(item, false, NamedProperties::KIVOIsFolderPropMap);
        _isEmail = !LSSyncHelper::IsDocumentMessageClass(item);
        // After this call, the lists on offer hold only record types below the item's parent
        // level.
        ReadParentRecordType(item);
        return AnswerText(contentTypeId, uri);
    });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderCount(LONG* count) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderCount",
                       __FILE__, __LINE__, [&] {
                           RequireOut(count);
                           // The list is rebuilt on every call. If a describe call comes between
                           // this count and the info calls, the indexes may no longer match.
                           return AnswerCount(count,
                                              GetFilteredRecordTypes(CStdStr(), _isFolder).size());
                       });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderInfo(LONG index, BSTR* name,
                                                                             BSTR* contentTypeId) {
    return GuardedCall(
        "CKIVOHPRMFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderInfo", __FILE__, __LINE__,
        [&] {
            RequireOut(name);
            RequireOut(contentTypeId);
            const RecordTypeInfos offered = GetFilteredRecordTypes(CStdStr(), _isFolder);
            // The index is checked against the list just rebuilt, not against the count the host
            // received earlier.
            if (!InRange(index, offered.size())) {
                LS_LOG_ERROR
                    << "CKIVOHPRMFieldSetInfo::raw_getNewDocContentTypesInOrderForFolderInfo"
                    << "Unexpected return: " << LogHr(E_INVALIDARG);
                return E_INVALIDARG;
            }
            return AnswerNameAndUri(name, contentTypeId, offered[index]);
        });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getVisibleFieldCount(LONG* count) {
    return AnswerCount(count, _fieldNames.size());
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getVisibleFieldName(LONG index, BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getVisibleFieldName", __FILE__, __LINE__,
                       [&] { return AnswerName(_fieldNames, index, name); });
}

// The all-field count and names answer the same displayed list as the visible ones.
HRESULT CKIVOHPRMFieldSetInfo::raw_getAllFieldCount(LONG* count) {
    return AnswerCount(count, _fieldNames.size());
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getAllFieldName(LONG index, BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getAllFieldName", __FILE__, __LINE__,
                       [&] { return AnswerName(_fieldNames, index, name); });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getDefaultViewName(BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getDefaultViewName", __FILE__, __LINE__,
                       [&] { return AnswerText(name, _viewName); });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewCount(LONG* count) {
    // There is exactly one view. raw_getViewName ignores its index and answers that view's name
    // for any index.
    return AnswerLong(count, 1);
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewName(LONG /*index*/, BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getViewName", __FILE__, __LINE__,
                       [&] { return AnswerText(name, _viewName); });
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewFieldCount(BSTR /*view*/, LONG* count) {
    // The view argument is ignored, and the columns are always those of the one view.
    return AnswerCount(count, _viewFieldNames.size());
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewFieldName(BSTR /*view*/, LONG index, BSTR* name) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::raw_getViewFieldName", __FILE__, __LINE__, [&] {
        RequireOut(name);
        if (!InRange(index, _viewFieldNames.size())) {
            LS_LOG_ERROR << "invalid field index:" << index;
            return E_INVALIDARG;
        }
        return AnswerText(name, _viewFieldNames[index]);
    });
}

// All three extra lists are reported empty, and their item getters answer E_NOTIMPL.
HRESULT CKIVOHPRMFieldSetInfo::raw_getViewExtraACount(BSTR /*view*/, LONG* count) {
    return AnswerLong(count, 0);
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewExtraA(BSTR /*view*/, LONG /*index*/, BSTR* /*first*/,
                                                 BSTR* /*second*/) {
    return E_NOTIMPL;
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewExtraBCount(BSTR /*view*/, LONG* count) {
    return AnswerLong(count, 0);
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewExtraB(BSTR /*view*/, LONG /*index*/, BSTR* /*first*/,
                                                 BSTR* /*second*/) {
    return E_NOTIMPL;
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewExtraCCount(BSTR /*view*/, LONG* count) {
    return AnswerLong(count, 0);
}

HRESULT CKIVOHPRMFieldSetInfo::raw_getViewExtraC(BSTR /*view*/, LONG /*index*/, BSTR* /*first*/,
                                                 BSTR* /*second*/, BSTR* /*third*/) {
    return E_NOTIMPL;
}

HRESULT CKIVOHPRMFieldSetInfo::raw_applyContentTypeToMessage(ILSPropertyMap* item,
                                                             BSTR contentTypeId) {
    return GuardedCall(
        "CKIVOHPRMFieldSetInfo::raw_applyContentTypeToMessage", __FILE__, __LINE__, [&] {
            const CStdStr uri = BstrToStdStr(contentTypeId);
            // The uri must be among the record types on offer under the current flags, not merely
            // in the catalogue. A uri outside that list is logged and rejected.
            const RecordTypeInfos offered = GetFilteredRecordTypes(CStdStr(), _isFolder);
            const RecordTypeInfo* chosen = nullptr;
            for (const RecordTypeInfo& type : offered) {
                if (type.uri.Equals(uri.c_str())) {
                    // chosen points into offered, which lives until the lambda returns, so it
                    // stays valid for the apply below.
                    chosen = &type;
                    break;
                }
            }
            if (chosen == nullptr) {
                LS_LOG_ERROR << "Tried to apply record type:" << uri
                             << " did not find in our list.";
                return E_INVALIDARG;
            }
            ILSKIVOFieldSetInfo* self = this;
            // This goes through raw_getFieldInfo, so it succeeds only after a load that included
            // the record-type field. An unknown field fails there.
            const ILSKIVOFieldInfoPtr field =
                self->getFieldInfo(_bstr_t(getContentTypePropertyName().c_str()));
            if (!field) {
                throw E_POINTER;
            }
            // The field change is given the record type's name, not its uri.
            return field->applyFieldChange(item, _bstr_t(chosen->name.c_str()), 1);
        });
}
