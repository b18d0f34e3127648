#pragma once
// The process-wide reader of the configuration. A value is looked up by name in up to four
// registry keys, strongest first: user policy, machine policy, user settings, machine
// settings; the first that holds a value of the right type supplies it, else the caller's
// default applies. Every lookup reads the registry.

#include <mutex>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"
#include "platform/registry/RegKeyHolder.h"
#include "platform/registry/Registry.h"
#include "platform/system/ResourceModule.h"

class LSSetting {
public:
    // A value and the index of the source that supplied it (4: the default).
    struct ConfigDetails {
        DWORD dwordValue = 0;
        CStdStr stringValue;
        LONG source = 4;
    };

    static constexpr LONG kDefaultSource = 4;

    // The one store, created on first use and never destroyed.
    static LSSetting& GetInstance();

    ConfigDetails GetUserDwordConfigDetails(const CStdStr& name, DWORD defaultValue);
    DWORD GetUserDword(const CStdStr& name, DWORD defaultValue);
    bool GetBool(const CStdStr& name, bool defaultValue);
    ConfigDetails GetUserStringConfigDetails(const CStdStr& name, const CStdStr& defaultValue);
    CStdStr GetUserString(const CStdStr& name, const CStdStr& defaultValue);
    // Writes `text` to the user settings key unless it already is the effective value.
    bool SaveUserString(const CStdStr& name, const CStdStr& text, const CStdStr& defaultValue);

    // The module's full path; empty when it cannot be had.
    static CStdStr GetModuleFileNameSafe(HMODULE module);

    // Registry key paths under the roots, formed once per process.
    static const CStdStr& GetSettingsKeyPath();
    static const CStdStr& GetPolicyKeyPath();

    // The language of the resource files: a valid "OverrideLangId" (letters, digits and "-"),
    // else the user's interface language.
    static CStdStr GetLanguage();
    // Path of the resource file "<dir>/<language>/<name>-<language>.<extension>", else, with
    // `fallBack`, of "<dir>/<name>.<extension>"; <dir> is the folder that the setting
    // `directorySetting` names, or "InstallDir" for an empty name, and the folder of this
    // module when that is empty. Empty when the language file is missing and `fallBack` is
    // false; throws _com_error(E_INVALIDARG) when neither file exists.
    static CStdStr FindResourceFile(const CStdStr& name, const CStdStr& extension, bool fallBack,
                                    CStdStr directorySetting);
    // Loads the language-specific library `name` as data; null when missing or unreadable.
    static HMODULE LoadLanguageDll(const CStdStr& name);

    // Reads a text value of any length: REG_SZ, REG_EXPAND_SZ (expanded) or the first string
    // of a REG_MULTI_SZ; another type answers ERROR_FILE_NOT_FOUND.
    static LONG ReadRegistryString(HKEY key, const CStdStr& name, CStdStr& text);

private:
    struct SettingSource {
        HKEY root;
        HKEY key;
        LONG index;
        CStdStr path;
        RegKeyHolder* owner;
    };
    enum class Kind { Dword, String };

    LSSetting();
    ConfigDetails Lookup(Kind kind, const CStdStr& name, ConfigDetails result);
    // Reads one source; ERROR_SUCCESS fills `result`.
    LONG Read(Kind kind, HKEY key, const CStdStr& name, ConfigDetails& result);
    LONG ReadDword(HKEY key, const CStdStr& name, DWORD& value);
    LONG ReopenSource(SettingSource& source);

    std::vector<SettingSource> sources_;
    RegKeyHolder machineSettings_;
    RegKeyHolder machinePolicy_;
    RegKeyHolder userSettings_;
    RegKeyHolder userPolicy_;
    std::mutex lock_;
};

// The text with its environment references expanded.
CStdStr ExpandEnvironmentString(const CStdStr& text);
// Full path of the executable or shared object that holds this code; empty when unknown.
CStdStr GetOwnModulePath();
// The base name, without folder and extension, of the file that holds this code.
CStdStr GetOwnModuleFileName();
