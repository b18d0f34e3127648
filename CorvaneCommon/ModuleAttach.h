#pragma once
// The library's attach routine. The first call, from whichever thread, loads the brand,
// common and language resource libraries (from "InstallDir", else the module's own folder),
// records the module's own instance and the three handles, and installs the brand-token hook;
// later calls do nothing. Every export calls it first, so the handles and the hook are set
// before any other work.

#include "platform/system/ResourceModule.h"

// Always true: nothing in the attach can fail the module.
bool AttachModule(HINSTANCE ownInstance);

// The module that holds this code: its Path() is the file's path, its table the module's own
// compiled-in English strings (CompiledStrings.h).
HINSTANCE OwnModuleInstance();
