#pragma once
// What the permission mask of a record or classification is computed for, and the setting
// that lets documents take their folder's permissions.

#include "platform/WinTypes.h"

// The kind of object whose mask is computed.
enum class PermissionKind : LONG {
    Document = 0,
    Email = 1,  // a record whose file name has a message extension
    Container = 2,
    Classification = 3,
};

// The command ids asked of a record (the ServiceAPI's "cid_SelectedIds", the SDK access
// component's enabled command ids).
inline constexpr const char16_t* kRecordCommandIds = u"RecCheckOut,RecCheckIn,Remove,DropFile";

// "HPRMSync.InheritDocPermFromFolder" (default 0), read once per process: documents take the
// command ids of the folder being listed, which then asks for them once per listing.
bool GetInheritDocPermFromFolder();
