/*
 * Decide picks the action for one held document from three comparisons against its base: the local
 * file, the server's record, and, when the server changed, the server's bytes. A server deletion
 * goes through DecideDeleted and a server change through DecideChanged. When the base was never
 * seen on the server, Decide then turns DeleteHere into SendAsNew and Download into Conflict.
 * CompareServerBytes yields the ServerBytes argument; while the server's bytes are unread it gives
 * Unknown, and Decide answers ReadServer until they are read.
 */
#include "synchost/DocumentDecision.h"

namespace synchost {
namespace {

// The record is gone: an unchanged copy follows it (DeleteHere), a changed copy goes up as new
// (SendAsNew), and a copy also deleted here leaves nothing to do (Forget).
DocumentAction DecideDeleted(LocalSide local) {
    switch (local) {
        case LocalSide::Same:
            return DocumentAction::DeleteHere;
        case LocalSide::Changed:
            return DocumentAction::SendAsNew;
        case LocalSide::Missing:
            break;
    }
    return DocumentAction::Forget;
}

DocumentAction DecideChanged(LocalSide local, ServerBytes bytes) {
    // A change on the server, whatever it was, beats a deletion here.
    if (local == LocalSide::Missing) {
        return DocumentAction::Restore;
    }
    // Unknown is answered before the local side is weighed, so the caller reads the server's bytes
    // and calls again.
    switch (bytes) {
        case ServerBytes::Unknown:
            return DocumentAction::ReadServer;
        case ServerBytes::AsBase:
            return DocumentAction::TakeServerRevision;
        case ServerBytes::AsLocal:
            if (local == LocalSide::Changed) {
                return DocumentAction::TakeUp;
            }
            break;
        case ServerBytes::Other:
            break;
    }
    // Reached with AsLocal on an unchanged copy or with Other. For example, local Same and bytes
    // Other give Download, while local Changed and bytes Other give Conflict.
    switch (local) {
        case LocalSide::Same:
            return DocumentAction::Download;
        case LocalSide::Changed:
            return DocumentAction::Conflict;
        case LocalSide::Missing:
            break;
    }
    return DocumentAction::Restore;
}

}  // namespace

DocumentAction Decide(LocalSide local, ServerSide server, ServerBytes bytes, bool baseOnServer) {
    switch (server) {
        case ServerSide::Deleted: {
            // Nor is a copy whose bytes no server was seen to hold removed with its record.
            const DocumentAction action = DecideDeleted(local);
            // A copy whose bytes the server never held is not removed with the record; it is sent
            // as new.
            return action == DocumentAction::DeleteHere && !baseOnServer ? DocumentAction::SendAsNew
                                                                         : action;
        }
        case ServerSide::Changed: {
            const DocumentAction action = DecideChanged(local, bytes);
            // A local file the server never held is not overwritten by a download; both are kept
            // as a conflict.
            return action == DocumentAction::Download && !baseOnServer ? DocumentAction::Conflict
                                                                       : action;
        }
        case ServerSide::Same:
            break;
    }
    // The server is unchanged, so only the local side decides: Same gives None, Changed gives
    // Upload, Missing gives DeleteThere.
    switch (local) {
        case LocalSide::Same:
            return DocumentAction::None;
        case LocalSide::Changed:
            return DocumentAction::Upload;
        case LocalSide::Missing:
            break;
    }
    return DocumentAction::DeleteThere;
}

ServerBytes CompareServerBytes(const std::string& serverHash, const std::string& baseHash,
                               const std::string& localHash) {
    if (serverHash.empty()) {
        return ServerBytes::Unknown;
    }
    // The base is compared before the local file, so when all three hashes are equal the result is
    // AsBase. An empty base or local hash never equals a non-empty server hash.
    if (serverHash == baseHash) {
        return ServerBytes::AsBase;
    }
    return serverHash == localHash ? ServerBytes::AsLocal : ServerBytes::Other;
}

}  // namespace synchost
