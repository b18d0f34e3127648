#pragma once
// The posts to the record endpoint: the JSON post that changes properties of one record, and
// the readers of a post's reply.

#include <json/json.h>

#include <memory>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/ILSHttpRequest.h"
#include "hostapi/KIVOSyncBasicsLib.h"

// Posts `body` (JSON) to "<serviceUrl>/Record?format=json". S_OK; a failure writes
// `failureLine`, the record uri, " Response:" and the reply, puts the reply text into `reply`,
// then throws the HPRM error text of the reply as an hresult_exception, or answers the
// HRESULT when the reply holds none.
HRESULT PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                       ILSShutdownInformerPtr informer, const char* failureLine, CStdStr& reply);
// As above, but a failure without an HPRM error text is thrown as its bare HRESULT.
void PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                    ILSShutdownInformerPtr informer, const char* failureLine);
// As the one above, its reply asked for the record's `properties` ("&properties=" after the
// URL's query): the record of the reply goes to `record`, a null value when it holds none.
void PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                    const CStdStr& properties, ILSShutdownInformerPtr informer,
                    const char* failureLine, Json::Value& record);

// The record of a record post's reply: the first of "Results", with a uri (a 64-bit number
// not below 0). False after error lines when the reply is not JSON ("Response:" and the
// reader's messages) or has no such record ("Response, failed to find result:").
bool ReadRecordReply(ILSHttpRequest& request, Json::Value& record);
