/*
 * Runs the one-time attach and builds the module's own string table. The attach loads all three
 * resource libraries before it stores any handle, so the globals and the translation hook are all
 * set within the single call_once. OwnModuleInstance fills a function-static module from the
 * compiled-in English strings on its first call.
 */
#include "CorvaneCommon/ModuleAttach.h"

#include <mutex>

#include "CorvaneCommon/BrandTokens.h"
#include "CorvaneCommon/CompiledStrings.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/ModuleInstance.h"
#include "CorvaneCommon/ResourceLibraries.h"
#include "CorvaneCommon/ResourceModules.h"
#include "platform/text/CodePage.h"

bool AttachModule(HINSTANCE ownInstance) {
    static std::once_flag attached;
    std::call_once(attached, [ownInstance] {
        HMODULE brand = LoadBrandResources(CStdStr());
        HMODULE common = LoadUsersCommonResources(CStdStr());
        // Null when no language library exists; it is stored anyway.
        HMODULE language = LSSetting::LoadLanguageDll(u"KIVOHPRMSync32");
        GetModuleInstanceHandle() = ownInstance;
        BrandResourceModule() = brand;
        LanguageResourceModule() = language;
        CommonResourceModule() = common;
        GetStringTranslationHook() = ExpandBrandTokens;
    });
    return true;
}

HINSTANCE OwnModuleInstance() {
    static platform::ResourceModule module = [] {
        platform::ResourceModule own(GetOwnModulePath());
        for (const CompiledString& text : CompiledEnglishStrings()) {
            own.SetString(text.id, platform::Utf8ToUtf16(text.utf8));
        }
        return own;
    }();
    return &module;
}
