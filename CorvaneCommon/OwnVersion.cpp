#include "CorvaneCommon/OwnVersion.h"

// The build passes the project's version in LS_VERSION_MAJOR ... LS_VERSION_REVISION.
// Kept even when nothing reads it, and through section garbage collection at link time.
[[gnu::used, gnu::retain]] extern const platform::VersionRecord OwnVersionRecord =
    platform::MakeVersionRecord(LS_VERSION_MAJOR, LS_VERSION_MINOR, LS_VERSION_BUILD,
                                LS_VERSION_REVISION);
