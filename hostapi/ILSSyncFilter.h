#pragma once
// ILSSyncFilter: the host's sync-filter interface, which the filter implements; methods in
// slot order after IDispatch's. ILSSyncFilter2 extends it with the rest of the primary
// interface.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Choices of this declaration: this interface holds the first eighteen methods of the primary
// interface and takes the second of its two IIDs; arguments that the filter never reads are
// LONG. An index the host passes as a short is SHORT (read as unsigned 16 bits); the counts
// are USHORT.

#include "hostapi/ILSPropertyMap.h"
#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

// raw_UpdateDocument's failure when the record to revise is gone from the server: nothing sent.
inline constexpr HRESULT LS_E_GONE_FROM_SERVER = LS_HRESULT(0x80040203);

class ILSSyncFilter;
LS_DECLARE_INTERFACE_ID(ILSSyncFilter, "{E0D2F591-34EB-4CB7-BC16-86D3A4BE3F8B}");

class ILSSyncFilter : public IDispatch {
public:
    // errorText may be set on failure, so the wrapper hands it through.
    virtual HRESULT raw_SetSyncStartPointByString(BSTR startPoint, BSTR* errorText) = 0;
    virtual HRESULT raw_SetSyncStartPoint(ILSPropertyMap* folderMap, VARIANT_BOOL tryParseLocation,
                                          VARIANT_BOOL noItems, VARIANT_BOOL noSubFolders,
                                          LONG startPointArgument, VARIANT_BOOL unused) = 0;
    virtual HRESULT raw_AddNewDocument(BSTR localPath, BSTR name, LONG unused,
                                       ILSPropertyMap* item) = 0;
    virtual HRESULT raw_UpdateDocument(BSTR localPath, BSTR name, LONG unused,
                                       ILSPropertyMap* item) = 0;
    virtual HRESULT raw_GetItemCount(USHORT* count) = 0;
    virtual HRESULT raw_GetItemBasicProps(SHORT index, ILSPropertyMap* item) = 0;
    // fileName may be null.
    virtual HRESULT raw_RetrieveItemToPath(SHORT index, BSTR localPath, BSTR* fileName,
                                           ILSPropertyMap* item, VARIANT_BOOL skipDownload,
                                           BSTR progressLabel) = 0;
    virtual HRESULT raw_SetItemProperties(SHORT index, ILSPropertyMap* item) = 0;
    virtual HRESULT raw_PostContentSyncFolderUpdate(ILSPropertyMap* folderMap) = 0;
    virtual HRESULT raw_PreContentSyncFolderUpdate(ILSPropertyMap* folderMap, VARIANT_BOOL noItems,
                                                   VARIANT_BOOL noSubFolders) = 0;
    virtual HRESULT raw_GetSubFolderCount(USHORT* count) = 0;
    virtual HRESULT raw_GetSubFolderBasicProps(USHORT index, ILSPropertyMap* subFolderMap) = 0;
    virtual HRESULT raw_SetSubFolderProperties(USHORT index, ILSPropertyMap* subFolderMap) = 0;
    virtual HRESULT raw_GetFilterNames(BSTR* first, BSTR* second) = 0;
    virtual HRESULT raw_HasChanges(SHORT index, ILSPropertyMap* item, LONG* state) = 0;
    // 1 when more items are available, else 0.
    virtual HRESULT raw_HasMoreItemsAvailable(LONG* more) = 0;
    virtual HRESULT raw_SyncFilterNoOp() = 0;
    virtual HRESULT raw_UpdateFolder(LONG unused, ILSPropertyMap* displayFolderMap,
                                     ILSPropertyMap* folderMap, VARIANT_BOOL* changed) = 0;

    HRESULT SetSyncStartPointByString(_bstr_t startPoint, BSTR* errorText) {
        return Check(raw_SetSyncStartPointByString(startPoint, errorText));
    }
    HRESULT SetSyncStartPoint(ILSPropertyMap* folderMap, VARIANT_BOOL tryParseLocation,
                              VARIANT_BOOL noItems, VARIANT_BOOL noSubFolders,
                              LONG startPointArgument, VARIANT_BOOL unused) {
        return Check(raw_SetSyncStartPoint(folderMap, tryParseLocation, noItems, noSubFolders,
                                           startPointArgument, unused));
    }
    HRESULT AddNewDocument(_bstr_t localPath, _bstr_t name, LONG unused, ILSPropertyMap* item) {
        return Check(raw_AddNewDocument(localPath, name, unused, item));
    }
    HRESULT UpdateDocument(_bstr_t localPath, _bstr_t name, LONG unused, ILSPropertyMap* item) {
        return Check(raw_UpdateDocument(localPath, name, unused, item));
    }
    USHORT GetItemCount() { return platform::CallRaw(this, &ILSSyncFilter::raw_GetItemCount); }
    HRESULT GetItemBasicProps(SHORT index, ILSPropertyMap* item) {
        return Check(raw_GetItemBasicProps(index, item));
    }
    HRESULT RetrieveItemToPath(SHORT index, _bstr_t localPath, BSTR* fileName, ILSPropertyMap* item,
                               VARIANT_BOOL skipDownload, _bstr_t progressLabel) {
        return Check(
            raw_RetrieveItemToPath(index, localPath, fileName, item, skipDownload, progressLabel));
    }
    HRESULT SetItemProperties(SHORT index, ILSPropertyMap* item) {
        return Check(raw_SetItemProperties(index, item));
    }
    HRESULT PostContentSyncFolderUpdate(ILSPropertyMap* folderMap) {
        return Check(raw_PostContentSyncFolderUpdate(folderMap));
    }
    HRESULT PreContentSyncFolderUpdate(ILSPropertyMap* folderMap, VARIANT_BOOL noItems,
                                       VARIANT_BOOL noSubFolders) {
        return Check(raw_PreContentSyncFolderUpdate(folderMap, noItems, noSubFolders));
    }
    USHORT GetSubFolderCount() {
        return platform::CallRaw(this, &ILSSyncFilter::raw_GetSubFolderCount);
    }
    HRESULT GetSubFolderBasicProps(USHORT index, ILSPropertyMap* subFolderMap) {
        return Check(raw_GetSubFolderBasicProps(index, subFolderMap));
    }
    HRESULT SetSubFolderProperties(USHORT index, ILSPropertyMap* subFolderMap) {
        return Check(raw_SetSubFolderProperties(index, subFolderMap));
    }
    HRESULT GetFilterNames(BSTR* first, BSTR* second) {
        return Check(raw_GetFilterNames(first, second));
    }
    LONG HasChanges(SHORT index, ILSPropertyMap* item) {
        return platform::CallRaw(this, &ILSSyncFilter::raw_HasChanges, index, item);
    }
    LONG HasMoreItemsAvailable() {
        return platform::CallRaw(this, &ILSSyncFilter::raw_HasMoreItemsAvailable);
    }
    HRESULT SyncFilterNoOp() { return Check(raw_SyncFilterNoOp()); }
    VARIANT_BOOL UpdateFolder(LONG unused, ILSPropertyMap* displayFolderMap,
                              ILSPropertyMap* folderMap) {
        return platform::CallRaw(this, &ILSSyncFilter::raw_UpdateFolder, unused, displayFolderMap,
                                 folderMap);
    }

protected:
    ~ILSSyncFilter() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSSyncFilter);
