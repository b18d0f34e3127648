#pragma once
// The registrar: runs registrar scripts (platform/comserver/RegistrarScript.h) against the
// classes root of a registration scope (platform/comserver/ClassesRoot.h).
//
// Each %NAME% of a script is replaced by the value added under that name (letter case of A to
// Z ignored) before the script is parsed; "%%" stands for one "%". A value's single quotes are
// doubled as it goes in, so that a value (a module's path) always stays inside the quotes
// around it and cannot end the text or add keys of its own.
//
// Registering creates every key and sets its texts; a ForceRemove key is removed first, with
// everything in it. Unregistering removes what the script describes: a ForceRemove key with
// everything in it; a NoRemove key stays, and its subkeys are unregistered; another key has its
// subkeys unregistered and its named texts removed, then goes when nothing is left in it. Keys
// that are missing are passed over.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/comserver/ClassesRoot.h"
#include "platform/comserver/RegistrarScript.h"

namespace platform {

class Registrar {
public:
    // Adds a replacement; a later one of the same name takes precedence.
    void AddReplacement(std::u16string_view name, std::u16string_view value);

    // S_OK; DISP_E_EXCEPTION for a malformed script or a %NAME% that has no replacement (nothing
    // is written then); the HRESULT of a registry error, which stops the run.
    HRESULT RegisterScript(std::u16string_view script, RegistrationScope scope) const;
    HRESULT UnregisterScript(std::u16string_view script, RegistrationScope scope) const;

    // The same for keys given as data.
    static HRESULT RegisterKeys(const std::vector<RegistrarKey>& keys, RegistrationScope scope);
    static HRESULT UnregisterKeys(const std::vector<RegistrarKey>& keys, RegistrationScope scope);

private:
    HRESULT Parse(std::u16string_view script, std::vector<RegistrarKey>& keys) const;
    // The script with its replacements made; false for a %NAME% without one.
    bool Expand(std::u16string_view script, std::u16string& expanded) const;
    const std::u16string* FindReplacement(std::u16string_view name) const;

    std::vector<std::pair<std::u16string, std::u16string>> replacements_;
};

}  // namespace platform
