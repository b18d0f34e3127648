/*
 * Creates each HTTP request through one factory shared by the whole process, which picks the real
 * request, its recorder or its playback request.
 */
#include "KIVOCommon/CLSBaseWS.h"
#include "KIVOCommon/LSComponentFactoryT.h"
#include "KIVOCommon/LSHttpRequest.h"
#include "KIVOCommon/LSHttpRequestPlayback.h"
#include "KIVOCommon/LSHttpRequestRecorder.h"

namespace CLSBaseWS {

std::unique_ptr<ILSHttpRequest> CreateHttpRequest() {
    using Factory = LSComponentFactoryT<ILSHttpRequest, LSHttpRequest,
                                        LSHttpRequestMocks::LSHttpRequestRecorder,
                                        LSHttpRequestMocks::LSHttpRequestPlayback>;
    // The language initializes this once, on the first call, even when callers race.
    static const Factory* const factory = new Factory();  // lives as long as the process
    return factory->Create();
}

}  // namespace CLSBaseWS
