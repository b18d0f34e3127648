#pragma once
// The process-wide module-instance handle: the main executable's module until the library's
// attach routine stores its own instance.

#include "platform/system/ResourceModule.h"

HINSTANCE& GetModuleInstanceHandle();
