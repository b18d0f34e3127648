#pragma once
// The platform's own creatable classes: "msxml2.XMLHTTP" (platform/XmlHttpRequest.h) and
// "msxml2.DOMDocument" (platform/DomDocument.h).

namespace platform {

// Enters the built-in classes into the class table. The table calls it once, before its
// first use; calling it again enters them again.
void RegisterBuiltInClasses();

}  // namespace platform
