#pragma once
// CKIVOHPRMFieldSetInfo: the COM class (coclass KIVOHPRMFieldSetInfo) through which the host's
// property pages learn the record types (content types) of the repository, the fields an item
// of one record type shows, in which order and with which attributes, and one view with its
// columns. Everything comes from the record-type catalogue on the repository's map ("CTInfo"
// and the per-record-type form documents "CT-<uri>").
//
// The host describes the item first (raw_getMessageContentType and the folder and item
// defaults set the item flags), then loads (innerInitializeRepos through one of the three
// initialize methods), then reads. Each load starts from empty lists and reads the whole
// catalogue again; the current record type and the item flags survive loads.
// CKIVOHPRMFieldSetInfoLoad.cpp holds the load, CKIVOHPRMFieldSetInfoSelection.cpp the
// record-type selection, CKIVOHPRMFieldSetInfo.cpp the host interface. A null out argument
// answers E_POINTER.

#include <map>
#include <span>
#include <utility>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOHPRMSync/com/FieldMetadata.h"
#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "hostapi/ILSPropertyMap.h"
#include "platform/WinTypes.h"
#include "platform/comserver/DispatchImpl.h"
#include "platform/comserver/InterfaceMap.h"
#include "platform/comserver/ObjectRoot.h"
#include "platform/xml/XmlDom.h"

// IDispatch of the own dual interface, typed by KIVOHPRMSyncLib.
using KIVOHPRMFieldSetInfoOwnDispatch =
    platform::DispatchImpl<IKIVOHPRMFieldSetInfo, uuidof<IKIVOHPRMFieldSetInfo>(),
                           LIBID_KIVOHPRMSyncLib, KIVOHPRMSyncLibMajorVersion,
                           KIVOHPRMSyncLibMinorVersion>;

class CKIVOHPRMFieldSetInfo : public platform::ObjectRoot,
                              public KIVOHPRMFieldSetInfoOwnDispatch,
                              public ILSKIVOFieldSetInfo {
public:
    // IKIVOHPRMFieldSetInfo (the identity), IDispatch, ILSKIVOFieldSetInfo.
    static std::span<const platform::InterfaceEntry<CKIVOHPRMFieldSetInfo>> InterfaceMap();

    // "HPRM-RecordRecordTypeKIVOUri": the item property that holds a record type's uri.
    virtual CStdStr getContentTypeIdPropertyName();
    // "HPRM-RecordRecordType": the item property of the record-type field.
    virtual CStdStr getContentTypePropertyName();

    // Loads the field set from the catalogue of `repository`: the record types (the one
    // named by "HPRMSync.RecordType" first), the current record type (with `useDefault` the
    // first of `contentTypeIds`, a comma-separated list, when none is set), the fields of that
    // record type with their attributes (a field defined twice as first defined), the
    // displayed ones in form order, and the view's columns. E_INVALIDARG, with an error line, for a
    // repository that is not HPRM's, a missing catalogue or a malformed record type or field; any
    // other failure through the guard. A failed load keeps what it filled so far.
    HRESULT innerInitializeRepos(ILSPropertyMap* repository, const CStdStr& contentTypeIds,
                                 bool useDefault);
    // The first of the caller's content-type ids, else the uri of the first record type, else
    // empty.
    CStdStr GetDefaultContentTypeId() const;

    // ILSKIVOFieldSetInfo, in slot order.
    HRESULT raw_initializeFromReposWithDefaultContentType(ILSPropertyMap* repository,
                                                          BSTR contentTypeIds,
                                                          BSTR unused) override;
    HRESULT raw_initializeFromReposWithAllFields(ILSPropertyMap* repository,
                                                 ILSPropertyMap* folder) override;
    HRESULT raw_initializeFromContentTypeId(ILSPropertyMap* repository, BSTR contentTypeIds,
                                            BSTR contentTypeId, BSTR extra) override;
    HRESULT raw_getShowPropertyPages(VARIANT_BOOL* show) override;
    HRESULT raw_getFieldInfo(BSTR propertyName, ILSKIVOFieldInfo** fieldInfo) override;
    HRESULT raw_getDefaultContentTypeForFolder(BSTR* contentTypeId) override;
    HRESULT raw_getDefaultContentTypeIdNameForFolder(BSTR* name, BSTR* contentTypeId) override;
    HRESULT raw_getDefaultContentTypeForFolderMessage(ILSPropertyMap* item,
                                                      BSTR* contentTypeId) override;
    HRESULT raw_getMessageContentType(ILSPropertyMap* item, BSTR* contentTypeId) override;
    HRESULT raw_getNewDocContentTypesInOrderForFolderCount(LONG* count) override;
    HRESULT raw_getNewDocContentTypesInOrderForFolderInfo(LONG index, BSTR* name,
                                                          BSTR* contentTypeId) override;
    HRESULT raw_getVisibleFieldCount(LONG* count) override;
    HRESULT raw_getVisibleFieldName(LONG index, BSTR* name) override;
    HRESULT raw_getAllFieldCount(LONG* count) override;
    HRESULT raw_getAllFieldName(LONG index, BSTR* name) override;
    HRESULT raw_getDefaultViewName(BSTR* name) override;
    HRESULT raw_getViewCount(LONG* count) override;
    HRESULT raw_getViewName(LONG index, BSTR* name) override;
    HRESULT raw_getViewFieldCount(BSTR view, LONG* count) override;
    HRESULT raw_getViewFieldName(BSTR view, LONG index, BSTR* name) override;
    HRESULT raw_getViewExtraACount(BSTR view, LONG* count) override;
    HRESULT raw_getViewExtraA(BSTR view, LONG index, BSTR* first, BSTR* second) override;
    HRESULT raw_getViewExtraBCount(BSTR view, LONG* count) override;
    HRESULT raw_getViewExtraB(BSTR view, LONG index, BSTR* first, BSTR* second) override;
    HRESULT raw_getViewExtraCCount(BSTR view, LONG* count) override;
    HRESULT raw_getViewExtraC(BSTR view, LONG index, BSTR* first, BSTR* second,
                              BSTR* third) override;
    HRESULT raw_applyContentTypeToMessage(ILSPropertyMap* item, BSTR contentTypeId) override;

protected:
    // A new, non-folder, non-e-mail item without a parent record type. Throws nothing but
    // std::bad_alloc.
    CKIVOHPRMFieldSetInfo() = default;
    virtual ~CKIVOHPRMFieldSetInfo();

private:
    // The load's steps (CKIVOHPRMFieldSetInfoLoad.cpp): the record types, the one named
    // `defaultName` (any case) first; the current record type and the folder mode; the fields
    // of the current record type; the rules of particular fields over the catalogue's
    // attributes; the displayed fields in the order of `positions`, the record-type field
    // first.
    HRESULT LoadRecordTypes(IXMLDOMDocument* catalogue, const CStdStr& defaultName);
    void ChooseCurrentRecordType(bool useDefault);
    HRESULT LoadFields(ILSPropertyMap* repository, IXMLDOMDocument* catalogue);
    void ApplyFieldRules(ILSPropertyMap* repository, FieldAttributeMap& attributes) const;
    void SortDisplayedFields(std::vector<LONG>& positions);

    // The item's record-type uri: the first non-empty of its uri property,
    // "KIVO.AddFolderRecordType" and "ows-ContentTypeId".
    CStdStr GetMessageRecordType(ILSPropertyMap* item);
    // `_parentRecordType` from the map's "KIVO.RecordType": -1 (none) when empty or "-1", the
    // uri of a decimal text, 0 (no record type) for other text; a blank text throws
    // E_INVALIDARG.
    void ReadParentRecordType(ILSPropertyMap* map);
    // The container level of the record type with the uri `uri`; -1, with an error line, when
    // there is none.
    static LONG FindRecordTypeLevel(const RecordTypeInfos& recordTypes, const CStdStr& uri);
    // The record types on offer (CKIVOHPRMFieldSetInfoSelection.cpp): those of uri `filterUri`
    // (any case) or of folder kind `wantFolder`, below the parent record type's level.
    RecordTypeInfos GetFilteredRecordTypes(const CStdStr& filterUri, bool wantFolder);
    // The default record type of a new item, of a new folder; 0x8007139F thrown when there
    // is none.
    RecordTypeInfo GetDefaultRecordTypeForMessage(bool isEmail, const CStdStr& filterUri);
    RecordTypeInfo GetDefaultRecordTypeForFolder();
    // The name at `index` of `names`; E_INVALIDARG for an index outside.
    static HRESULT AnswerName(const std::vector<CStdStr>& names, LONG index, BSTR* name);

    CStdStr _contentTypeId;            // uri of the current record type
    RecordTypeInfos _recordTypes;      // the catalogue's record types
    std::vector<CStdStr> _fieldNames;  // displayed fields' property names, in order
    std::map<CStdStr, FieldAttributeMap> _fieldAttributes;  // by property name
    bool _showPropertyPages = false;                        // the host shows its property pages
    std::vector<CStdStr> _viewFieldNames;                   // the view's columns
    CStdStr _viewName;                                      // the one view
    std::vector<CStdStr> _contentTypeIds;                   // the caller's content-type ids
    bool _isNewMessage = true;                              // the described item is new
    bool _isFolder = false;           // folder mode: folder record types are wanted
    LONGLONG _parentRecordType = -1;  // the parent folder's record type; -1: none
    bool _isEmail = false;            // the described item is an e-mail
};
