#pragma once
// The field set that item field values are written through, with the repository map and the
// folder map it was initialised for. The entry holds a reference to both maps, so that the
// address of a released map cannot come back as the key of another folder's field set.

#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "hostapi/ILSPropertyMap.h"

struct FieldSetCacheEntry {
    ILSKIVOFieldSetInfoPtr fieldSet;
    ILSPropertyMapPtr repositoryMap;
    ILSPropertyMapPtr folderMap;
    // The maps are the keys of `fieldSet`: it was initialised with them.
    bool keyed = false;

    // True when the entry holds a field set initialised with exactly these maps.
    bool Matches(ILSPropertyMap* repository, ILSPropertyMap* folder) const {
        return keyed && fieldSet && repositoryMap == repository && folderMap == folder;
    }
    void ClearKeys() {
        keyed = false;
        repositoryMap = nullptr;
        folderMap = nullptr;
    }
    // Drops the field set and the keys; the next request builds a new field set.
    void Reset() {
        ClearKeys();
        fieldSet = nullptr;
    }
};
