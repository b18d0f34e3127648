// Change detection: what changed of a listed item since its last property write, decided from
// the server's last-modified date and version against the copies stored on the item and the
// host's mark of a local change.

#include <cstdint>
#include <string>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/text/OleDate.h"

namespace {

// Gives the ChangeState value as the LONG that the host's out parameter takes.
LONG StateOf(ChangeState state) {
    return static_cast<LONG>(state);
}

// A version in decimal as an unsigned 32-bit number.
std::string VersionText(LONG version) {
    // The cast makes a negative version print as a large positive number, so -1 becomes
    // "4294967295" and never "-1".
    return std::to_string(static_cast<std::uint32_t>(version));
}

}  // namespace

// Remembers each index's remote date for the object's lifetime. A failed lookup is stored as
// NoRemoteDate too, so a failing index is not asked of the server again.
DATE LSBaseFileSyncFilter::CacheLastModified(USHORT index) {
    const auto cached = _lastModifiedCache.find(index);
    if (cached != _lastModifiedCache.end()) {
        return cached->second;
    }
    const CStdStr location = GetItemRemoteLocation(index);
    DATE date = NoRemoteDate;
    SYSTEMTIME time{};
    DATE converted = 0;
    // A date without an OLE form counts as unknown.
    if (GetLastModifiedDateRemote(location, &time) && SystemTimeToVariantTime(&time, &converted)) {
        date = converted;
    } else {
        LS_LOG_ERROR << "LSBaseFileSyncFilter::CacheLastModified"
                     << ": Unable to get Last Modified Date for Remote File: " << location;
    }
    // Stored on both paths, so a failure is cached just like a real date.
    _lastModifiedCache[index] = date;
    return date;
}

HRESULT LSBaseFileSyncFilter::raw_HasChanges(SHORT index, ILSPropertyMap* item, LONG* state) {
    return GuardedCall("LSBaseFileSyncFilter::raw_HasChanges", __FILE__, __LINE__, [&] {
        if (item == nullptr || state == nullptr) {
            return E_POINTER;
        }
        // A negative SHORT wraps here, so -1 becomes 65535 before CheckItemIndex sees it.
        const auto i = static_cast<USHORT>(index);
        CheckItemIndex(i);
        const DATE remote = CacheLastModified(i);
        // Without a known remote date no decision is made: E_FAIL returns and *state is left
        // unset.
        if (remote == NoRemoteDate) {
            return E_FAIL;
        }
        return DecideChanges(i, item, remote, state);
    });
}

// Checks run in this order: a missing stored date, then the date and checkout comparison, then the
// stored version text. The first that finds a change sets *state and returns.
HRESULT LSBaseFileSyncFilter::DecideChanges(unsigned index, ILSPropertyMap* item, DATE remote,
                                            LONG* state) {
    const auto i = static_cast<USHORT>(index);
    const CStdStr name = _itemNames[index];
    LS_LOG_DIAG << "HasChanges for item: " << index << " => " << name;

    // An absent mark means no local change.
    boolean unchanged = 1;
    // A client change counts only when the read succeeds and gives exactly 0. A failed read keeps
    // the preset 1 and so means unchanged.
    const bool clientChanged =
        SUCCEEDED(item->get_ItemBool(NamedProperties::QuellixMessageIsUnchanged, &unchanged)) &&
        unchanged == 0;
    const char* clientFlag = clientChanged ? "1" : "0";

    DATE local = 0;
    // With no stored remote date the server side always counts as changed: Both when the client
    // also changed, else Server.
    if (FAILED(item->get_ItemDate(NamedProperties::RemoteFileLastModified, &local))) {
        LS_LOG_DIAG << "No Local date (probably just uploaded file?) isClientChanged? : "
                    << clientFlag;
        *state = StateOf(clientChanged ? ChangeState::Both : ChangeState::Server);
        return S_OK;
    }
    LS_LOG_DIAG << "HasChanges for " << name << " LocalMod:" << LSSyncHelper::FormatDateTime(local)
                << " RemoteMod: " << LSSyncHelper::FormatDateTime(remote);

    // Equal dates need the same checkout user as well. FilterFullCheckHasNoChanges can declare the
    // item unchanged even when the dates differ.
    const bool same =
        (remote == local && !CheckoutUserDiffers(i, item)) || FilterFullCheckHasNoChanges(i, item);
    if (!same) {
        LS_LOG_DIAG << "Remote Version changed:" << VersionText(GetItemRemoteVersion(i));
        const CStdStr issue =
            LSPropertyHelpers::getStrProp(item, NamedProperties::QuellixSyncIssueType, CStdStr());
        // A stored "CONFLICT" issue gives Both even when the client mark says unchanged.
        if (clientChanged || issue == u"CONFLICT") {
            LS_LOG_DIAG << ": Both changed: ";
            *state = StateOf(ChangeState::Both);
        } else {
            LS_LOG_DIAG << ": Server version changed: ";
            *state = StateOf(ChangeState::Server);
        }
        return S_OK;
    }

    LS_LOG_DIAG << "Dates seem the same";
    // The version check runs only when a stored version exists. Without one, equal dates go
    // straight to the client-only decision.
    if (item->GetItemExists(NamedProperties::QuellixFromServerVersion) == VARIANT_TRUE) {
        const std::string version = VersionText(GetItemRemoteVersion(i));
        BSTR read = nullptr;
        const HRESULT hr = item->get_ItemStr(NamedProperties::QuellixFromServerVersion, &read);
        // Passing false attaches the returned BSTR, so it is freed on every path, including the
        // E_FAIL return below.
        const _bstr_t stored(read, false);
        if (FAILED(hr)) {
            LS_LOG_ERROR << ":Failed to get QuellixFromServerVersion Property" << LogHr(hr);
            return E_FAIL;
        }
        // Compares decimal texts: a stored "12" against remote version 13 ("13") differs, giving
        // Server, or Both with a client change.
        if (!CStdStr(stored).Equals(CStdStr(version).c_str())) {
            LS_LOG_DIAG << "No changes, but local/remote version strings differ:" << stored << "/"
                        << version;
            *state = StateOf(clientChanged ? ChangeState::Both : ChangeState::Server);
            return S_OK;
        }
    }
    LS_LOG_DIAG << "No server changes: client changes? " << clientFlag;
    *state = StateOf(clientChanged ? ChangeState::Client : ChangeState::None);
    return S_OK;
}
