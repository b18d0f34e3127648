// Changes of the folder tree and deletions carried to the server: a renamed folder, a new
// folder, a deleted document or folder.

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "platform/com/ComError.h"

using LSPropertyHelpers::tryGetStrProp;
using LSPropertyHelpers::trySetStrProp;

namespace {

constexpr const char* kCreateFolderSite = "LSBaseFileSyncFilter::raw_CreateFolder";

// The system's message text of `hr`; empty when it has none.
CStdStr SystemMessage(HRESULT hr) {
    const _com_error error(hr);
    const char16_t* message = error.ErrorMessage();
    // Yields an empty string when the error object has no message text.
    return message == nullptr ? CStdStr() : CStdStr(message);
}

// Hands `text` to the host as a new BSTR when it asked for one.
void GiveText(BSTR* errorText, const CStdStr& text) {
    if (errorText != nullptr) {
        *errorText = text.AllocSysString();
    }
}

}  // namespace

// ---- Folders ----

HRESULT LSBaseFileSyncFilter::raw_UpdateFolder(LONG /*unused*/, ILSPropertyMap* displayFolderMap,
                                               ILSPropertyMap* folderMap, VARIANT_BOOL* changed) {
    return GuardedCall("LSBaseFileSyncFilter::raw_UpdateFolder", __FILE__, __LINE__, [&] {
        if (displayFolderMap == nullptr || folderMap == nullptr || changed == nullptr) {
            return E_POINTER;
        }
        *changed = VARIANT_FALSE;
        CStdStr displayName;
        if (FAILED(tryGetStrProp(displayFolderMap, NamedProperties::TagDisplayName, displayName))) {
            LS_LOG_ERROR << "Failed to get PR_DISPLAY_NAME_W";
            return E_FAIL;
        }
        CStdStr storedName;
        const HRESULT read =
            tryGetStrProp(folderMap, NamedProperties::QuellixFromServerFileName, storedName);
        if (FAILED(read)) {
            LS_LOG_ERROR << "Failed to get the folder's stored name " << LogHr(read);
            // An unreadable stored name is logged but ends the call with S_OK and no change, so no
            // rename is attempted.
            return S_OK;
        }
        // Letter case counts: a folder renamed only in case is renamed on the server too.
        if (displayName == storedName) {
            return S_OK;
        }
        *changed = VARIANT_TRUE;
        const CStdStr location = GetFolderLocation(folderMap);
        LS_LOG_DIAG << "raw_UpdateFolder folder location: " << location;
        return RenameFolderRemote(location, displayName, folderMap);
    });
}

HRESULT LSBaseFileSyncFilter::raw_CreateFolder(LONG hostValue, ILSPropertyMap* parentMap,
                                               ILSPropertyMap* newFolderMap, LONG /*unused*/) {
    // Set before the argument checks, so even a rejected call makes the next pre-content update
    // list the folder again.
    _relistNeeded = true;
    if (parentMap == nullptr || newFolderMap == nullptr) {
        return E_POINTER;
    }
    CStdStr errorText;
    try {
        CStdStr parentLocation;
        const HRESULT read =
            tryGetStrProp(parentMap, NamedProperties::QuellixFolderLocation, parentLocation);
        if (FAILED(read)) {
            // The HRESULT is thrown so it reaches the catch-all handler below, which turns it into
            // the returned code and error text.
            throw read;
        }
        const CStdStr name =
            MakeValidFileName(CStdStr(newFolderMap->GetItemStr(NamedProperties::DisplayName)));
        CStdStr location;
        const HRESULT hr =
            CreateFolderRemote(hostValue, parentLocation, name, newFolderMap, location);
        if (FAILED(hr)) {
            LS_LOG_ERROR << kCreateFolderSite << "Unexpected return: " << LogHr(hr);
            return hr;
        }
        return RegisterNewFolder(location, name, newFolderMap);
    } catch (...) {
        const HRESULT hr =
            HandleInterfaceException(kCreateFolderSite, __FILE__, __LINE__, &errorText);
        if (!errorText.empty()) {
            // The error text is stored on the new folder's map only when the handler produced
            // some.
            trySetStrProp(newFolderMap, NamedProperties::QuellixSyncIssueFolderMessage, errorText);
        }
        return hr;
    }
}

HRESULT LSBaseFileSyncFilter::RegisterNewFolder(const CStdStr& location, const CStdStr& name,
                                                ILSPropertyMap* folderMap) {
    // Without its type and location no later pass can sync the folder: those writes must
    // succeed.
    const struct {
        // A reference to the named property object, not a copy.
        const _bstr_t& property;
        CStdStr value;
    } required[] = {
        {NamedProperties::QuellixRepositoryType, GetFilterName()},
        {NamedProperties::QuellixRepositoryLocation, location},
        {NamedProperties::QuellixFolderLocation, location},
    };
    for (const auto& write : required) {
        const HRESULT hr = trySetStrProp(folderMap, write.property, write.value);
        if (FAILED(hr)) {
            LS_LOG_ERROR << kCreateFolderSite << ": Failed to store the new folder's "
                         << write.property << " " << LogHr(hr);
            return hr;
        }
    }
    // After the three required writes, the URL, unique id, version and display name are best
    // effort and their results are ignored.
    SetupFolderUrl(location, -1, folderMap);
    // Same id scheme as for items: the hash of the location without user info, with version 1 as
    // for the start folder.
    trySetStrProp(folderMap, NamedProperties::UniqueId, GetLocationHash(location));
    folderMap->put_ItemNum(NamedProperties::VersionId, 1);
    trySetStrProp(folderMap, NamedProperties::DisplayName, name);
    return S_OK;
}

// ---- Deletion ----

HRESULT LSBaseFileSyncFilter::raw_DeleteItem(ILSPropertyMap* map, BSTR* errorText) {
    // Set before the delete is tried, so the folder is listed again even when deletion fails.
    _relistNeeded = true;
    try {
        return DeleteRemote(map, errorText);
    } catch (const _com_error& error) {
        const CStdStr description(error.Description());
        LS_LOG_ERROR << "Error - " << description << " msg=" << SystemMessage(error.Error());
        GiveText(errorText, description);
        return E_FAIL;
    } catch (const LSHttpError& error) {
        const CStdStr display = error.GetDisplayText();
        LS_LOG_ERROR << "Http Error is :" << display;
        GiveText(errorText, display);
        return E_FAIL;
    } catch (HRESULT hr) {
        GiveText(errorText, SystemMessage(hr));
        return hr;
    } catch (...) {
        GiveText(errorText, SystemMessage(E_FAIL));
        return E_FAIL;
    }
}

HRESULT LSBaseFileSyncFilter::DeleteFileRevisionRemote(const CStdStr& identity,
                                                       const CStdStr& /*revision*/,
                                                       CStdStr& message) {
    // The revision is ignored in this class: the whole file is deleted by its identity.
    return DeleteFileRemote(identity, message);
}

HRESULT LSBaseFileSyncFilter::DeleteRemote(ILSPropertyMap* map, BSTR* errorText) {
    // Only a folder's map holds a folder location.
    const CStdStr location =
        LSPropertyHelpers::getStrProp(map, NamedProperties::QuellixFolderLocation, CStdStr());
    CStdStr message;
    HRESULT hr = S_OK;
    // An empty folder location marks a document. Its identity comes from the stored remote file id
    // and its revision from KIVOServerRevision.
    if (location.empty()) {
        CStdStr name;
        CStdStr identity;
        hr = GetStoredRemoteFileId(name, map, identity);
        if (FAILED(hr)) {
            return hr;
        }
        const CStdStr revision =
            LSPropertyHelpers::getStrProp(map, NamedProperties::KIVOServerRevision, CStdStr());
        hr = DeleteFileRevisionRemote(identity, revision, message);
    } else {
        hr = DeleteFolderRemote(map, message);
    }
    // Any message from the delete is handed to the host, even when the delete succeeded.
    if (!message.empty()) {
        GiveText(errorText, message);
    }
    return hr;
}
