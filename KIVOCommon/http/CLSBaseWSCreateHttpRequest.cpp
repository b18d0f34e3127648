/*
 * Creates each HTTP request through a single factory that is built on the first call and never
 * freed; the factory yields the real request, the recorder or the playback request, and the caller
 * owns the result.
 */
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSComponentFactoryT.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "KIVOCommon/http/LSHttpRequestPlayback.h"
#include "KIVOCommon/http/LSHttpRequestRecorder.h"

namespace CLSBaseWS {

std::unique_ptr<ILSHttpRequest> CreateHttpRequest() {
    using Factory = LSComponentFactoryT<ILSHttpRequest, LSHttpRequest,
                                        LSHttpRequestMocks::LSHttpRequestRecorder,
                                        LSHttpRequestMocks::LSHttpRequestPlayback>;
    static const Factory* const factory = new Factory();  // lives as long as the process
    return factory->Create();
}

}  // namespace CLSBaseWS
