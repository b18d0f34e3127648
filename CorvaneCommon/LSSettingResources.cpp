// LSSetting: choosing the language and finding the resource library files.

#include <algorithm>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/PathHelpers.h"
#include "platform/com/ComError.h"
#include "platform/text/UILanguage.h"

namespace {

// Letters, digits and "-", as in "de" or "pt-BR": safe as a folder and file-name part.
bool IsLanguageTag(const CStdStr& text) {
    // Only ASCII letters, digits and "-" pass, so an override cannot put a separator or "." into
    // the folder and file names built from it; an empty text fails too.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-';
    });
}

// A configured folder with its trailing "/", or the folder of this module when none is set,
// so that nothing is looked up relative to the current directory.
CStdStr ResourceFolder(const CStdStr& configured) {
    // Example: an empty setting, with this module at "/opt/app/lib.so", gives "/opt/app/", and
    // "/data" gives "/data/".
    return configured.empty() ? FolderOf(GetOwnModulePath()) : WithTrailingSlash(configured);
}

const CStdStr& InstallDirectory() {
    // Read once per process, on first use; a later change to "InstallDir" goes unseen here for the
    // rest of the process.
    static const CStdStr folder =
        ResourceFolder(LSSetting::GetInstance().GetUserString(u"InstallDir", CStdStr()));
    return folder;
}

}  // namespace

CStdStr LSSetting::GetLanguage() {
    CStdStr language = GetInstance().GetUserString(u"OverrideLangId", CStdStr());
    // A rejected override is logged, then treated as unset, so the user's interface language
    // applies.
    if (!language.empty() && !IsLanguageTag(language)) {
        LS_LOG_ERROR << "Ignoring OverrideLangId that is not a language tag: " << language;
        language.clear();
    }
    if (language.empty()) {
        language = platform::UserUILanguageName();
    }
    const LANGID langId = 0;  // the platform names languages, not numbers
    if (!language.empty() && !language.Equals(u"en")) {
        LS_LOG_DIAG << "Using language for langId " << langId << ", Lang " << language;
    } else {
        LS_LOG_DIAG << "Using default language for langId " << langId << ", Lang " << language;
    }
    return language;
}

CStdStr LSSetting::FindResourceFile(const CStdStr& name, const CStdStr& extension, bool fallBack,
                                    CStdStr directorySetting) {
    const CStdStr language = GetLanguage();
    LS_LOG_DIAG << "Looking in:" << InstallDirectory();
    // A named setting is read again on every call, unlike the cached InstallDir folder; an empty
    // value there also gives this module's folder.
    const CStdStr folder =
        directorySetting.empty()
            ? InstallDirectory()
            : ResourceFolder(GetInstance().GetUserString(directorySetting, CStdStr()));
    // Example: folder "/opt/app/", language "de", name "Strings" and extension "dll" give
    // "/opt/app/de/Strings-de.dll", and the generic form below gives "/opt/app/Strings.dll".
    CStdStr path = folder + language + u"/" + name + u"-" + language + u"." + extension;
    LS_LOG_DIAG << "Localised location:" << path;
    if (PathExists(path)) {
        LS_LOG_DIAG << "Found lang specific path to file " << path;
        return path;
    }
    if (!fallBack) {
        return CStdStr();
    }
    path = folder + name + u"." + extension;
    LS_LOG_DIAG << "Generic location:" << path;
    if (PathExists(path)) {
        LS_LOG_DIAG << "Found generic path to file " << path;
        return path;
    }
    LS_LOG_ERROR << "Failed to locate generic path to file " << path;
    // Throws, so control never reaches the end of the function.
    _com_issue_error(E_INVALIDARG);
}

HMODULE LSSetting::LoadLanguageDll(const CStdStr& name) {
    // Without fallback, a missing language file gives an empty path here instead of the generic
    // file or an exception.
    const CStdStr path = FindResourceFile(name, u"dll", false, CStdStr());
    if (path.empty()) {
        return nullptr;
    }
    // Mapped only as data and image resource, so none of the library's code runs.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        LS_LOG_DIAG << "Failed loading language dll " << path;
    }
    return module;
}
