#pragma once
// The record type the host gives a new document before it sends it, as a host describes a new
// item through the filter's field set: the item described (a brand-new document), the field set
// loaded for the repository and the document's folder (the folder's own record type narrowing
// what may be filed in it), and the field set's default record type for a new document there
// stamped on the item as "KIVO.AddFolderRecordType", which the upload sends. An item that
// already names a record type keeps it, and so does one of a filter without a field set.

#include "hostapi/ILSSyncFilter2.h"
#include "synchost/HostPropertyMap.h"

namespace synchost {

// No record type fits a document in the folder (the field set's answer).
inline constexpr HRESULT kNoDocumentRecordType = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Stamps the record type of the new document `item` of the folder `folder` of `repository`;
// S_OK, or the failure (kNoDocumentRecordType when the folder takes no document record type).
HRESULT StampNewDocumentType(ILSSyncFilter2* filter, HostPropertyMap* repository,
                             HostPropertyMap* folder, HostPropertyMap* item);

}  // namespace synchost
