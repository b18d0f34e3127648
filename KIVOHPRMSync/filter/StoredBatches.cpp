/*
 * Reads a folder's stored batch count from its property map: a plain decimal from 1 up to one
 * below the 32-bit maximum. On any failure it answers false and leaves `count` unchanged.
 */
#include "KIVOHPRMSync/filter/StoredBatches.h"

#include <limits>

#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

bool ReadStoredBatchCount(ILSPropertyMap* folderMap, LONG& count) {
    _bstr_t text;
    LONGLONG stored = 0;
    if (FAILED(folderMap->get_CustomItemStr(NamedProperties::KIVONumBatches, text.GetAddress())) ||
        !ParsePlainDecimal(CStdStr(text), stored) || stored < 1 ||
        stored >= std::numeric_limits<LONG>::max()) {
        return false;
    }
    count = static_cast<LONG>(stored);
    return true;
}
