#pragma once
// The record-id batches a listing stores in a folder's custom store: "KIVONumBatches" and
// "KIVOBatch<n>" for n from 1.

#include "hostapi/ILSPropertyMap.h"
#include "platform/WinTypes.h"

// The stored number of batches: true with `count` when "KIVONumBatches" reads and is a plain
// decimal of 1 or more that leaves room for one more batch; false, `count` unchanged, for
// anything else (the listing never stores fewer than one).
bool ReadStoredBatchCount(ILSPropertyMap* folderMap, LONG& count);
