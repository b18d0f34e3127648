/*
 * Each handle and the hook live in a function-local static, made on first call; the returned
 * references let the attach routine assign them directly.
 */
#include "CorvaneCommon/ResourceModules.h"

#include "CorvaneCommon/CStdStr.h"

HMODULE& LanguageResourceModule() {
    static HMODULE module = nullptr;
    return module;
}

HMODULE& CommonResourceModule() {
    static HMODULE module = nullptr;
    return module;
}

HMODULE& BrandResourceModule() {
    static HMODULE module = nullptr;
    return module;
}

StringTranslationHook& GetStringTranslationHook() {
    static StringTranslationHook hook;
    return hook;
}
