#pragma once
// The record-id batches a listing stores in a folder's custom store: "KIVONumBatches" (the
// count, a decimal of 1 or more) and "KIVOBatch<n>" for n from 1 to it. Batch n holds the uris
// (plain decimals) of the records that call n of a full listing listed, separated by ",":
// first the items, then the containers; "," when there is none. Each uri of a listing is in
// one of its batches only. A listing that starts from the first record writes batch 1 and a
// count of 1 (higher batches of an earlier listing stay, uncounted); an incremental listing
// stores none.

#include "hostapi/ILSPropertyMap.h"
#include "platform/WinTypes.h"

// The stored number of batches: true with `count` when "KIVONumBatches" reads and is a plain
// decimal of 1 or more that leaves room for one more batch; false, `count` unchanged, for
// anything else (the listing never stores fewer than one).
bool ReadStoredBatchCount(ILSPropertyMap* folderMap, LONG& count);
