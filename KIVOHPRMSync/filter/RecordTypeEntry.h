#pragma once
// One record type as the filter reads it from the record-type catalogue ("CTInfo").

#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

struct RecordTypeEntry {
    LONGLONG Uri = 0;
    CStdStr Name;
    LONG ContainerLevel = 0;
    bool ContainerLevelInclusive = false;  // the catalogue's "ContainerLevelInclusive" is "1"
    CStdStr UsualBehaviour;                // "Document", "SAP Document" or a container behaviour
};

using RecordTypeEntries = std::vector<RecordTypeEntry>;

// A container record type: its usual behaviour is not empty and is neither "Document" nor
// "SAP Document" (exact comparison).
bool IsContainerBehaviour(const CStdStr& usualBehaviour);
// The first entry with `uri`; null when there is none.
const RecordTypeEntry* FindRecordTypeEntry(const RecordTypeEntries& entries, LONGLONG uri);
