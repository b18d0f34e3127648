/*
 * Answers a read of an object the model lacks: 500 for a record, 404 for any other type.
 */
#include "fakeservice/FakeServiceMissingObject.h"

#include "fakeservice/FakeServiceReplies.h"

namespace fakeservice {

ScriptedHttpReply MissingObjectReply(const std::string& type, const std::string& uri) {
    return ErrorReply(type == "Record" ? 500 : 404, "ApplicationException",
                      "Unable to find object " + type + " with uri " + uri);
}

}  // namespace fakeservice
