// Host methods and hooks whose work is not built yet: each answers E_NOTIMPL (a hook that
// returns a value throws it).

#include "KIVOCommon/LSBaseFileSyncFilter.h"

HRESULT LSBaseFileSyncFilter::raw_AddNewDocument(BSTR /*localPath*/, BSTR /*name*/, LONG /*unused*/,
                                                 ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_UpdateDocument(BSTR /*localPath*/, BSTR /*name*/, LONG /*unused*/,
                                                 ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_RetrieveItemToPath(SHORT /*index*/, BSTR /*localPath*/,
                                                     BSTR* /*fileName*/, ILSPropertyMap* /*item*/,
                                                     VARIANT_BOOL /*skipDownload*/,
                                                     BSTR /*progressLabel*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_UpdateFolder(LONG /*unused*/,
                                               ILSPropertyMap* /*displayFolderMap*/,
                                               ILSPropertyMap* /*folderMap*/,
                                               VARIANT_BOOL* /*changed*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_DeleteItem(ILSPropertyMap* /*map*/, BSTR* /*errorText*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_CreateFolder(LONG /*hostValue*/, ILSPropertyMap* /*parentMap*/,
                                               ILSPropertyMap* /*newFolderMap*/, LONG /*unused*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_RetrieveIndividualItemToPath(ILSPropertyMap* /*item*/,
                                                               BSTR /*localPath*/,
                                                               BSTR* /*fileName*/,
                                                               VARIANT_BOOL /*skipDownload*/,
                                                               BSTR /*progressLabel*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::raw_RetrieveIndividualItemToPathProperties(ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::GetStoredRemoteFileId(CStdStr& /*name*/, ILSPropertyMap* /*item*/,
                                                    CStdStr& /*identity*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::RetrieveIndividualItemToPathInternal(
    ILSPropertyMap* /*item*/, PCWSTR /*localPath*/, BSTR* /*fileName*/, bool /*skipDownload*/,
    const CStdStr& /*progressLabel*/) {
    return E_NOTIMPL;
}

CStdStr LSBaseFileSyncFilter::MakeValidFileName(const CStdStr& /*name*/) {
    throw E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::UploadDocument(bool /*isNew*/, const CStdStr& /*localPath*/,
                                             const CStdStr& /*name*/, ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}
