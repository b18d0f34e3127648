#pragma once
// Process-wide handles of the three resource libraries and the string-translation hook.
// The library's attach routine sets them once, before any other call; until then the handles
// are null and the hook is empty.

#include <functional>

#include "platform/system/ResourceModule.h"

class CStdStr;

HMODULE& LanguageResourceModule();
HMODULE& CommonResourceModule();
HMODULE& BrandResourceModule();

// Called by CStdStr::Load with each loaded text; may rewrite the text in place.
using StringTranslationHook = std::function<CStdStr&(CStdStr&)>;
StringTranslationHook& GetStringTranslationHook();
