// The whole of the host library "KIVO32.dll" that the build puts beside kivo-sync-host: the
// project's version record, which the filter library reads from the file's bytes and matches
// with its own before it serves a class.

#include "platform/system/VersionInfo.h"

// The build passes the project's version in LS_VERSION_MAJOR ... LS_VERSION_REVISION.
[[gnu::used, gnu::retain]] extern const platform::VersionRecord HostLibraryVersionRecord =
    platform::MakeVersionRecord(LS_VERSION_MAJOR, LS_VERSION_MINOR, LS_VERSION_BUILD,
                                LS_VERSION_REVISION);
