// Retrieval: the download of a listed item or of a single item addressed by its map, the
// content hash recorded as "Quellix.FromServerETag" for the upload's conflict test, and the
// refresh of a single item's properties.

#include <utility>

#include "CorvaneCommon/CLSHash.h"
#include "CorvaneCommon/HandleHolder.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/system/FileApi.h"

namespace {

// Site name that prefixes the log lines of the listed-item path; it is given both to GuardedCall
// and to DownloadToLocal.
constexpr const char* kRetrieveSite = "LSBaseFileSyncFilter::raw_RetrieveItemToPath";
constexpr const char* kIndividualSite =
    "LSBaseFileSyncFilter::RetrieveIndividualItemToPathInternal";

// Records `hash` on the item; a failed write is logged and passed over.
void StoreContentHash(ILSPropertyMap* item, const CStdStr& hash) {
    // A failed write is only logged, so the retrieve still answers S_OK. In the listed path, the
    // in-memory hash cache has already been updated by then.
    if (FAILED(item->put_ItemStr(NamedProperties::QuellixFromServerETag, _bstr_t(hash.c_str())))) {
        LS_LOG_ERROR << "Error setting hash";
    }
}

// Logs the "Unexpected return: " line of `site` for a failing `hr`; answers `hr`.
HRESULT Unexpected(const char* site, HRESULT hr) {
    // Only failing codes are logged. S_FALSE is a success code, so it passes through silently.
    if (FAILED(hr)) {
        LS_LOG_ERROR << site << "Unexpected return: " << LogHr(hr);
    }
    return hr;
}

// The file at `path` can be opened and holds no bytes.
bool IsEmptyFile(const CStdStr& path) {
    // If the open fails, the handle is INVALID_HANDLE_VALUE and the && chain stops there. A
    // missing or unopenable file therefore counts as not empty.
    const HandleHolder file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    // The size is read only after a valid handle and a successful GetFileSizeEx, so the zeroed
    // `size` never decides the result by itself.
    return file.Get() != INVALID_HANDLE_VALUE && GetFileSizeEx(file.Get(), &size) &&
           size.QuadPart == 0;
}

}  // namespace

// ---- Listed items ----

HRESULT LSBaseFileSyncFilter::raw_RetrieveItemToPath(SHORT index, BSTR localPath, BSTR* fileName,
                                                     ILSPropertyMap* item,
                                                     VARIANT_BOOL skipDownload,
                                                     BSTR progressLabel) {
    return GuardedCall(kRetrieveSite, __FILE__, __LINE__, [&] {
        if (item == nullptr) {
            return E_POINTER;
        }
        // The SHORT index is reinterpreted as unsigned, so a negative host index such as -1
        // arrives as 65535.
        return RetrieveListedItem(static_cast<USHORT>(index), BstrToStdStr(localPath), fileName,
                                  item, skipDownload != 0, BstrToStdStr(progressLabel));
    });
}

HRESULT LSBaseFileSyncFilter::RetrieveListedItem(USHORT index, const CStdStr& localPath,
                                                 BSTR* fileName, ILSPropertyMap* item,
                                                 bool skipDownload, const CStdStr& progressLabel) {
    // Runs before any access to the per-index caches below.
    CheckItemIndex(index);
    // An item without a cached server date fails before anything is written, including `fileName`.
    if (CacheLastModified(index) == NoRemoteDate) {
        return E_FAIL;
    }
    // An empty target path answers success without giving a file name, downloading, or hashing.
    if (localPath.empty()) {
        return S_OK;
    }
    const CStdStr location = GetItemRemoteLocation(index);
    // `fileName` is optional. When given, it receives a newly allocated BSTR, which the caller
    // owns under the usual COM out-parameter rule.
    if (fileName != nullptr) {
        *fileName = _itemNames[index].AllocSysString();
    }
    if (!skipDownload) {
        const HRESULT hr = DownloadToLocal(kRetrieveSite, location, localPath, item, progressLabel);
        // S_FALSE (a suppressed download failure) also ends the call here. The hash stays as it
        // was, and the caller sees S_FALSE.
        if (FAILED(hr) || hr == S_FALSE) {
            return hr;
        }
    }
    // When the filter works with the server's hash, this path neither computes a hash nor touches
    // the cache or the stored ETag.
    if (!UseRemoteFileHash()) {
        CStdStr hash;
        // A failed or cancelled hash keeps the hash recorded before.
        const HRESULT hr = skipDownload ? GetHashForLocalFile(localPath, hash)
                                        : GetHashForDownloadedFile(localPath, hash);
        if (FAILED(hr)) {
            return hr;
        }
        // The cache is updated before the item property, so the cache changes even when the
        // property write fails.
        _contentHashes[index] = hash;
        StoreContentHash(item, hash);
    }
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::DownloadToLocal(const char* site, const CStdStr& location,
                                              const CStdStr& localPath, ILSPropertyMap* item,
                                              const CStdStr& progressLabel) {
    // A suppressed download (S_FALSE) gets only this diagnostic line. Unexpected adds its error
    // line for failures only.
    const HRESULT hr = CopyFileToLocal(location, localPath, item, progressLabel);
    if (hr == S_FALSE) {
        LS_LOG_DIAG << "Failed to download local content - suppressing error";
    }
    return Unexpected(site, hr);
}

// ---- Single items ----

HRESULT LSBaseFileSyncFilter::raw_RetrieveIndividualItemToPath(ILSPropertyMap* item, BSTR localPath,
                                                               BSTR* fileName,
                                                               VARIANT_BOOL skipDownload,
                                                               BSTR progressLabel) {
    return GuardedCall("LSBaseFileSyncFilter::raw_RetrieveIndividualItemToPath", __FILE__, __LINE__,
                       [&] {
                           const CStdStr path = BstrToStdStr(localPath);
                           // `path` outlives the call, so the pointer from c_str() stays valid
                           // throughout.
                           return RetrieveIndividualItemToPathInternal(item, path.c_str(), fileName,
                                                                       skipDownload == VARIANT_TRUE,
                                                                       BstrToStdStr(progressLabel));
                       });
}

HRESULT LSBaseFileSyncFilter::RetrieveIndividualItemToPathInternal(ILSPropertyMap* item,
                                                                   PCWSTR localPath, BSTR* fileName,
                                                                   bool skipDownload,
                                                                   const CStdStr& progressLabel) {
    const CStdStr path = localPath == nullptr ? CStdStr() : CStdStr(localPath);
    // The stored server file name is read first. It is handed back as `fileName` even when a later
    // step fails, and it is empty when the item has none.
    const CStdStr storedName =
        LSPropertyHelpers::getStrProp(item, NamedProperties::QuellixFromServerFileName, CStdStr());
    if (fileName != nullptr) {
        *fileName = storedName.AllocSysString();
    }
    const bool remoteHash = UseRemoteFileHash();
    CStdStr hash;
    if (!skipDownload) {
        // This is a copy because GetStoredRemoteFileId may overwrite the name it is given with the
        // stored one.
        CStdStr name = storedName;
        CStdStr location;
        HRESULT hr = Unexpected(kIndividualSite, GetStoredRemoteFileId(name, item, location));
        if (FAILED(hr)) {
            return hr;
        }
        // The server's hash is taken before the download.
        if (remoteHash) {
            // No failure text is requested here, unlike in the upload's conflict check.
            hr = Unexpected(kIndividualSite, GetRemoteFileHash(location, hash, nullptr));
            if (FAILED(hr)) {
                return hr;
            }
        }
        hr = DownloadToLocal(kIndividualSite, location, path, item, progressLabel);
        if (FAILED(hr) || hr == S_FALSE) {
            return hr;
        }
    }
    if (!remoteHash) {
        const HRESULT hr =
            skipDownload ? GetHashForLocalFile(path, hash) : GetHashForDownloadedFile(path, hash);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // An empty hash leaves the ETag recorded on the item earlier.
    if (!hash.empty()) {
        StoreContentHash(item, hash);
    }
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_RetrieveIndividualItemToPathProperties(ILSPropertyMap* item) {
    return GuardedCall("LSBaseFileSyncFilter::raw_RetrieveIndividualItemToPathProperties", __FILE__,
                       __LINE__, [&] {
                           LS_LOG_DIAG << "raw_RetrieveIndividualItemToPathProperties ";
                           if (item == nullptr) {
                               return E_POINTER;
                           }
                           // `name` starts empty and may be filled with the stored name; it is not
                           // used afterwards.
                           CStdStr name;
                           CStdStr id;
                           const HRESULT hr = GetStoredRemoteFileId(name, item, id);
                           if (FAILED(hr)) {
                               LS_LOG_ERROR << "Unable to locate document id hr:" << LogHr(hr);
                               return hr;
                           }
                           // The item is refreshed by the resolved remote id, not by its name.
                           return RetrieveIndividualItemToPathProperties(id, item);
                       });
}

// ---- Content hash ----

HRESULT LSBaseFileSyncFilter::GetHashForDownloadedFile(const CStdStr& localPath, CStdStr& hash) {
    // A downloaded file is hashed exactly like any local file.
    return GetHashForLocalFile(localPath, hash);
}

HRESULT LSBaseFileSyncFilter::GetHashForLocalFile(const CStdStr& path, CStdStr& hash) {
    bool cancelled = false;
    // The callback is polled during hashing. `cancelled` holds the latest poll's answer, which
    // lets the code below tell a cancel apart from the other empty results.
    CStdStr text = CLSHash::GetHashForLocalFile(path, [&] {
        cancelled = IsShutdownRequested();
        return cancelled;
    });
    if (!text.empty()) {
        hash = std::move(text);
        return S_OK;
    }
    // The hash answers an empty text for an empty file, a cancel and a failure alike.
    if (cancelled) {
        return E_ABORT;
    }
    // Example: a 0-byte file gives empty text with no cancel, IsEmptyFile returns true, and the
    // hash becomes HashOfNoData. A 10-byte file that failed to hash gives E_FAIL, and `hash` stays
    // unchanged.
    if (!IsEmptyFile(path)) {
        return E_FAIL;
    }
    hash = HashOfNoData;
    return S_OK;
}

bool LSBaseFileSyncFilter::IsShutdownRequested() {
    // Without the informer, every poll logs this line and answers false, so hashing can never be
    // cancelled.
    if (!_shutdownInformer) {
        LS_LOG_ERROR << "Filter not configured to handle shutdown, add "
                        "COM_INTERFACE_ENTRY(ILSNeedsShutdownInfo) to COM_MAP for filter";
        return false;
    }
    VARIANT_BOOL requested = 0;
    const HRESULT hr = _shutdownInformer->get_IsShutdownRequested(&requested);
    // A failed query counts as no shutdown request.
    return SUCCEEDED(hr) && requested != 0;
}
