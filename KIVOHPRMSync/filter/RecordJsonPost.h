#pragma once
// The JSON post to the record endpoint that changes properties of one record.

#include "CorvaneCommon/CStdStr.h"
#include "host/KIVOSyncBasicsLib.h"

// Posts `body` (JSON) to "<serviceUrl>/Record?format=json". A failure writes `failureLine`,
// the record uri, " Response:" and the reply, then throws the HPRM error text of the reply as
// an hresult_exception, or the bare HRESULT when the reply holds none.
void PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                    ILSShutdownInformerPtr informer, const char* failureLine);
