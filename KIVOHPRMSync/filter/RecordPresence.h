#pragma once
// Whether a record (or classification) is still on the server, or among a folder's records,
// for the deletion questions: only an answer of the service itself proves either way (see
// ServiceError.h); any other reply, or none, is no proof. Each `failure` (may be null) receives
// the text of a failed request that proved nothing: the server's answer or the transport's error.

#include "CorvaneCommon/CStdStr.h"
#include "hostapi/ILSShutdownInformer.h"
#include "platform/WinTypes.h"

// What one request tells of a record.
enum class RecordPresence {
    Present,  // there: on the server, or among the folder's records
    Absent,   // proven not there: gone from the server, or not among the folder's records
    Unknown,  // no proof either way (no answer, a proxy's page, an error, a refusal)
};

// Reads the record `uri` (a plain decimal, else E_INVALIDARG thrown): Present when the server
// returns it, Absent on a proof that it is gone (a reply without a result, or an error that
// proves it, ServiceError::ProvesGone), else Unknown.
RecordPresence ReadRecordPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                  const ILSShutdownInformerPtr& informer,
                                  CStdStr* failure = nullptr);

// Searches the record search `folderQuery` of a folder (the listing's query, without an
// incremental bound) for the record `uri` (a plain decimal, else E_INVALIDARG thrown): Present
// when a result is that record, Absent when the service answers with no result or cannot find
// the record (ServiceError::CannotFind), else Unknown. So every kind of folder (a container,
// a classification, a client's matters, a matter, the favourites) proves its own filing.
RecordPresence SearchFolderPresence(const CStdStr& uri, const CStdStr& folderQuery,
                                    const CStdStr& serviceUrl,
                                    const ILSShutdownInformerPtr& informer,
                                    CStdStr* failure = nullptr);

// SearchFolderPresence that also asks, in the same search, for the record's revision: its
// "KIVO.ServerRevision" text (ServerRevisionText) goes to `revision` when it is Present.
RecordPresence SearchFolderRevision(const CStdStr& uri, const CStdStr& folderQuery,
                                    const CStdStr& serviceUrl,
                                    const ILSShutdownInformerPtr& informer, CStdStr& revision,
                                    CStdStr* failure = nullptr);

// Reads the classification `uri` (a plain decimal, else E_INVALIDARG thrown): Present, Absent
// on a proof, else Unknown.
RecordPresence ReadClassificationPresence(const CStdStr& uri, const CStdStr& serviceUrl,
                                          const ILSShutdownInformerPtr& informer,
                                          CStdStr* failure = nullptr);
