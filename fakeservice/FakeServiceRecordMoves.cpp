// A record post that names a new container moves the record into it.

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {

std::optional<ScriptedHttpReply> MoveRecord(FakeModel& model, FakeRecord& record,
                                            const Json::Value& container) {
    const std::int64_t uri = container.isIntegral() ? container.asInt64()
                             : container.isString() ? UriOfText(container.asString())
                                                    : 0;
    if (model.records.find(uri) == model.records.end()) {
        return ErrorReply(404, "ApplicationException",
                          "Unable to find container record " + JsonText(container));
    }
    model.Move(record.uri, uri);
    return std::nullopt;
}

}  // namespace fakeservice
