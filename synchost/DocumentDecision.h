#pragma once
// What to do with a held document, decided from three things: its base (the bytes both sides
// last agreed on, and the server's revision then), the local file and the server's record.
// Equal bytes are in step whatever the dates say; a conflict is reported only where both sides
// changed since the base to different bytes; any change on the server beats a deletion here.

#include <string>

namespace synchost {

// The local file against the base.
enum class LocalSide {
    Same,     // it holds the base's bytes
    Changed,  // it holds other bytes
    Missing,  // it was deleted here
};

// The server's record against the base.
enum class ServerSide {
    Same,     // the revision of the base
    Changed,  // another revision (or the same one changed in what is not its document)
    Deleted,  // proven gone from the folder
};

// The server's current bytes, asked only when the server changed.
enum class ServerBytes {
    Unknown,  // not read yet
    AsBase,   // the base's bytes: only what is not the document changed
    AsLocal,  // the local file's bytes: both sides made the same change
    Other,    // bytes of neither
};

enum class DocumentAction {
    None,                // in step
    ReadServer,          // the server's bytes decide: read them, then decide again
    TakeServerRevision,  // the server's revision holds the base's bytes: the base takes it
    TakeUp,              // both sides hold the same new bytes: they are the new base
    Download,            // the server's revision replaces the unchanged local copy
    Upload,              // the local change goes up as a revision
    DeleteHere,          // the record is gone: the unchanged copy goes too
    DeleteThere,         // the copy was deleted here: the record goes too
    Restore,             // deleted here, changed on the server since: its revision comes back
    Conflict,            // changed on both sides to different bytes: both stay, reported
    SendAsNew,           // changed here, its record gone: it goes up as a new document
    Forget,              // gone on both sides
};

// `baseOnServer`: the base's bytes are a revision the server was seen to hold (listed, read, or
// answered as sent). A download replaces only such a file (any other stands as a conflict), and
// only such a copy goes with its record (any other goes up as new).
DocumentAction Decide(LocalSide local, ServerSide server, ServerBytes bytes,
                      bool baseOnServer = true);

// How the server's bytes (`serverHash`, empty when not read) compare with the base's and the
// local file's (each empty when not known).
ServerBytes CompareServerBytes(const std::string& serverHash, const std::string& baseHash,
                               const std::string& localHash);

}  // namespace synchost
