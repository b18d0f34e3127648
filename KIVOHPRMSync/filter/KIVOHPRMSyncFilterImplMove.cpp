// Direct moves: an item dragged from one container folder to another of the same repository
// moves its record on the server (a new "RecordContainer"), with no upload. Copies, and moves
// that involve a classification or a favourites list, are left to the host.

#include <vector>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordJsonPost.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

// The answer raw_GetSourceForCopyOrMoveMessageIfAllowed gives when it refuses a copy or move.
constexpr const char16_t* kPreventMoveCopy = u"CORVANE_PREVENT_MOVE_COPY";

// "HPRMSync.DoDirectCopyMove" (default 1): 0 switches direct moves off.
bool DoDirectCopyMove() {
    // The setting is read once per process because of the static, so a later change takes effect
    // only in a new process.
    static const bool value =
        LSSetting::GetInstance().GetUserDword(u"HPRMSync.DoDirectCopyMove", 1) != 0;
    return value;
}

// A folder's location taken apart.
struct FolderTarget {
    CStdStr serviceUrl;
    CStdStr target;
    bool isFavorites = false;
    bool isClassification = false;
};

// The folder's "Quellix.FolderLocation" taken apart; E_INVALIDARG thrown without ";".
FolderTarget ReadFolderTarget(const CStdStr& location) {
    FolderTarget folder;
    bool recordFavorites = false;
    bool classificationFavorites = false;
    KIVOHPRMSyncFilterImpl::ParseRepositoryLocation(location, folder.serviceUrl, folder.target,
                                                    recordFavorites, classificationFavorites);
    // Record favourites and classification favourites both count as favourites.
    folder.isFavorites = recordFavorites || classificationFavorites;
    // A prefix test: compare(0, n, prefix) is 0 only when the target begins with
    // kClassificationPrefix, so a shorter target is never a classification.
    folder.isClassification =
        folder.target.compare(0, CStdStr(kClassificationPrefix).size(), kClassificationPrefix) == 0;
    return folder;
}

bool IsPlainContainer(const FolderTarget& folder) {
    return !folder.isFavorites && !folder.isClassification;
}

// A container folder of the repository at `serviceUrl`.
bool IsContainerOf(const FolderTarget& folder, const CStdStr& serviceUrl) {
    return IsPlainContainer(folder) && folder.serviceUrl.Equals(serviceUrl.c_str());
}

CStdStr FolderLocationOf(ILSPropertyMap* folderMap) {
    return LSPropertyHelpers::getStrProp(folderMap, NamedProperties::QuellixFolderLocation,
                                         CStdStr());
}

// The parsed value is thrown away; only whether the text parses as a plain decimal matters.
bool IsPlainDecimal(const CStdStr& text) {
    LONGLONG value = 0;
    return ParsePlainDecimal(text, value);
}

}  // namespace

// Writes to *source either kPreventMoveCopy or a tab-separated action text whose third field is
// the "location\nuri" pair that raw_DoMessageMove splits.
HRESULT KIVOHPRMSyncFilterImpl::raw_GetSourceForCopyOrMoveMessageIfAllowed(
    VARIANT_BOOL isMove, ILSPropertyMap* sourceFolderMap, ILSPropertyMap* destinationFolderMap,
    LONG /*unused1*/, LONG /*unused2*/, ILSPropertyMap* item, BSTR text, BSTR* source) {
    return GuardedCall(
        "KIVOHPRMSyncFilterImpl::raw_GetSourceForCopyOrMoveMessageIfAllowed", __FILE__, __LINE__,
        [&] {
            if (source == nullptr) {
                return E_POINTER;
            }
            LS_LOG_DIAG << "raw_GetSourceForCopyOrMoveMessageIfAllowed begin";
            CStdStr answer;
            // With direct moves switched off, answer stays empty, so an empty string is returned
            // rather than kPreventMoveCopy.
            if (!DoDirectCopyMove()) {
                // The static flag limits this trace to one line per process.
                static bool traced = false;
                if (!traced) {
                    traced = true;
                    LS_LOG_DIAG << "HPRM DirectcopyMove is not supported.";
                }
            } else {
                const bool isCopy = isMove == VARIANT_FALSE;
                // Only a trace; the copy is actually refused by the !isCopy term below.
                if (isCopy) {
                    LS_LOG_DIAG << "Preventing message copy, only move within dataset supported";
                }
                const CStdStr sourceLocation = FolderLocationOf(sourceFolderMap);
                const FolderTarget from = ReadFolderTarget(sourceLocation);
                const FolderTarget to = ReadFolderTarget(FolderLocationOf(destinationFolderMap));
                const CStdStr uri = LSPropertyHelpers::getStrProp(
                    item, NamedProperties::QuellixFromServerFileId, CStdStr());
                // Example: a move between two plain containers with the same non-empty service url
                // and uri "1234" is allowed. A uri "12a", a copy, or a classification or
                // favourites folder on either side gets kPreventMoveCopy.
                const bool allowed = !isCopy && IsPlainContainer(from) && IsPlainContainer(to) &&
                                     !from.serviceUrl.empty() &&
                                     from.serviceUrl.Equals(to.serviceUrl.c_str()) &&
                                     IsPlainDecimal(uri);
                if (allowed) {
                    // The fourth field, the hash of the uri, is the same value raw_DoMessageMove
                    // later writes as the item's UniqueId.
                    answer =
                        JoinStrings({u"DummySPListId", u"SPListName", sourceLocation + u"\n" + uri,
                                     GetStringHash(uri), uri, BstrToStdStr(text)},
                                    u"\t");
                } else {
                    LS_LOG_DIAG << "Preventing move that isn't from folder to folder";
                    answer = kPreventMoveCopy;
                }
            }
            LS_LOG_DIAG << "raw_GetSourceForCopyOrMoveMessageIfAllowed returnValue: " << answer;
            *source = answer.AllocSysString();
            return S_OK;
        });
}

// Moves the record to the destination container by posting a new RecordContainer, then clears the
// item's sync issue and rewrites its UniqueId and server version.
HRESULT KIVOHPRMSyncFilterImpl::raw_DoMessageMove(ILSPropertyMap* item,
                                                  ILSPropertyMap* destinationFolderMap,
                                                  BSTR sourceForAction, LONG /*unused*/) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_DoMessageMove", __FILE__, __LINE__, [&] {
        const CStdStr action = BstrToStdStr(sourceForAction);
        LS_LOG_DIAG << "raw_DoMessageMove";
        LS_LOG_DIAG << "raw_DoMessageMove start strSourceForAction:" << action;
        // Exactly two parts are required, so a location or uri that holds another newline fails
        // with E_FAIL.
        const std::vector<CStdStr> parts = action.Split(u"\n");
        if (parts.size() != 2) {
            LS_LOG_ERROR << "Unexpected format for sourceActionId: " << action;
            return E_FAIL;
        }
        const CStdStr& recordUri = parts[1];
        // The uri goes into the JSON body, so it passes through ParseRecordUri first.
        ParseRecordUri(recordUri);
        // The text may have been made for other folders: moves only between containers of
        // this repository, from as to.
        if (!IsContainerOf(ReadFolderTarget(parts[0]), _serviceUrl)) {
            LS_LOG_ERROR << "raw_DoMessageMove: the source is not a container of this "
                            "repository: "
                         << parts[0];
            return E_FAIL;
        }

        // Clearing the issue type is the first write. If it fails, nothing has been sent to the
        // server yet. The failure of the message clear below is ignored.
        HRESULT hr = LSPropertyHelpers::trySetStrProp(item, NamedProperties::QuellixSyncIssueType,
                                                      CStdStr());
        if (FAILED(hr)) {
            LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::raw_DoMessageMove"
                         << "Unexpected return: " << LogHr(hr);
            return hr;
        }
        LSPropertyHelpers::trySetStrProp(item, NamedProperties::QuellixSyncIssueMessage, CStdStr());

        const CStdStr destination = FolderLocationOf(destinationFolderMap);
        if (destination.empty()) {
            LS_LOG_ERROR << "RepositoryFolderLocationPropName of folder is empty, direct "
                            "copy/move cannot be performed.";
            return E_FAIL;
        }
        const FolderTarget to = ReadFolderTarget(destination);
        // _serviceUrl is this filter's own repository, so the destination must be a plain
        // container of it, like the source.
        if (!IsContainerOf(to, _serviceUrl)) {
            LS_LOG_ERROR << "raw_DoMessageMove: the destination is not a container of this "
                            "repository: "
                         << destination;
            return E_FAIL;
        }
        // to.target becomes the RecordContainer value in the body, so it is checked like a record
        // uri.
        ParseRecordUri(to.target);
        PostRecordJson(
            FormatString(u"{\"RecordContainer\" : \"%s\", \"Uri\" : \"%s\"}", to.target, recordUri),
            recordUri, _serviceUrl, _shutdownInformer, "");

        // These writes run only when PostRecordJson returns; if it throws, the item keeps its old
        // identity.
        hr = LSPropertyHelpers::trySetStrProp(item, NamedProperties::UniqueId,
                                              GetStringHash(recordUri));
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Failed to write uniqueid" << LogHr(hr);
            return hr;
        }
        hr =
            LSPropertyHelpers::trySetStrProp(item, NamedProperties::QuellixFromServerVersion, u"0");
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Failed to write server version" << LogHr(hr);
            return hr;
        }
        return S_OK;
    });
}

// Always answers with an empty string. Unlike the other entry points, it is not wrapped in
// GuardedCall.
HRESULT KIVOHPRMSyncFilterImpl::raw_GetMoveDisplayText(LONG /*unused1*/, LONG /*unused2*/,
                                                       BSTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = CStdStr().AllocSysString();
    return S_OK;
}
