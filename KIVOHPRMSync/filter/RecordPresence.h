#pragma once
// Whether a record (or classification) is still on the server, for the deletion questions: a
// read that proves it gone, shows it filed elsewhere, or cannot answer.

#include "CorvaneCommon/CStdStr.h"
#include "hostapi/ILSShutdownInformer.h"
#include "platform/WinTypes.h"

// What one read tells of a record.
enum class RecordPresence {
    Present,         // on the server, filed in the folder asked about
    FiledElsewhere,  // on the server, but in another container or classification
    Gone,            // proven gone from the server
    Unknown,         // no proof either way (an error, a time-out, a refusal)
};

// Where a folder's records are filed: a container record, a classification, or anywhere (a
// favourites folder, a client's matters) when the folder is no single container.
struct FolderFiling {
    enum class Kind { Any, Container, Classification };
    Kind kind = Kind::Any;
    CStdStr uri;
};

// Where the records of the folder listed last are filed: its container for a listing of a
// container's contents (`query` "container:<folderUri>", with or without an incremental
// listing's " and updated>=<date>"), its classification below the top,
// else anywhere.
FolderFiling FilingOfListing(bool isClassificationFolder, const CStdStr& query,
                             const CStdStr& folderUri);

// True when a failed read of the object `uri` proves it gone: a 404 or 410, or a 500 whose
// "ResponseStatus" "Message" begins "Unable to find object" and names `uri`.
bool ProvesGone(LONG status, const CStdStr& replyText, const CStdStr& uri);

// Reads the record `uri` (a plain decimal, else E_INVALIDARG thrown) with its container and
// classification. Present when the server returns it filed as `filing` asks, FiledElsewhere
// when filed otherwise, Gone on a proof (ProvesGone, or a reply with no result), else Unknown.
RecordPresence ReadRecordPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                  const FolderFiling& filing,
                                  const ILSShutdownInformerPtr& informer);

// Reads the classification `uri` (a plain decimal, else E_INVALIDARG thrown): Present, Gone on
// a proof, else Unknown.
RecordPresence ReadClassificationPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                          const ILSShutdownInformerPtr& informer);
