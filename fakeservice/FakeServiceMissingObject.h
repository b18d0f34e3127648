#pragma once
// How the ServiceAPI answers a read of an object it does not have.

#include <string>

#include "fakeservice/ScriptedHttpReply.h"

namespace fakeservice {

// A record the server does not have is answered 500 with "ApplicationException" and a message
// that begins "Unable to find object" and names the uri; an object of another type 404.
ScriptedHttpReply MissingObjectReply(const std::string& type, const std::string& uri);

}  // namespace fakeservice
