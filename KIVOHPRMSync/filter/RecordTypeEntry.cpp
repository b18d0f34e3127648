/*
 * Sorts a record type's usual behaviour into container or document, and finds a record type by uri
 * in a catalogue list by a linear search from the front.
 */
#include "KIVOHPRMSync/filter/RecordTypeEntry.h"

#include <algorithm>

bool IsContainerBehaviour(const CStdStr& usualBehaviour) {
    return !usualBehaviour.empty() && usualBehaviour != u"Document" &&
           usualBehaviour != u"SAP Document";
}

const RecordTypeEntry* FindRecordTypeEntry(const RecordTypeEntries& entries, LONGLONG uri) {
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [uri](const RecordTypeEntry& entry) { return entry.Uri == uri; });
    return found == entries.end() ? nullptr : &*found;
}
