/*
 * Expands a script's %NAME% replacements, parses it into keys and applies them under the scope's
 * classes root. Registering and unregistering both recurse through the keys depth first: each key
 * is handled, then its subkeys under it. Both walks stop at the first registry error and return it
 * as an HRESULT. While deleting, a missing key or value counts as already removed.
 */
#include "platform/comserver/Registrar.h"

#include "platform/registry/RegKeyHolder.h"
#include "platform/text/LetterCase.h"

namespace platform {
namespace {

// Wherever something is being deleted, a key or value that is already absent is treated as
// success.
bool Missing(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND;
}

// REG_SZ data is given in bytes, including the terminating null: a text of 5 characters is (5 + 1)
// * 2 = 12 bytes.
LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Only the first subkey is asked for. With a 2-character buffer, a longer name gives a
// too-small-buffer status, and that still counts as a subkey. So does any status other than no
// more items.
bool HasSubkeys(HKEY key) {
    char16_t name[2];
    DWORD length = 2;
    const LSTATUS status = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    return status != ERROR_NO_MORE_ITEMS;
}

// These are declared ahead because a key and its subkeys recurse into each other through these
// functions.
LSTATUS RegisterUnder(HKEY parent, const std::vector<RegistrarKey>& keys);
LSTATUS UnregisterUnder(HKEY parent, const std::vector<RegistrarKey>& keys);

LSTATUS RegisterKey(HKEY parent, const RegistrarKey& key) {
    // Deleting the tree first means the key is rebuilt holding only what the script lists.
    if (key.removal == KeyRemoval::ForceRemove) {
        const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
        if (status != ERROR_SUCCESS && !Missing(status)) {
            return status;
        }
    }
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &created, nullptr);
    const RegKeyHolder holder(created);
    if (status == ERROR_SUCCESS && key.defaultText) {
        status = SetText(holder.Get(), nullptr, *key.defaultText);
    }
    // Once a set fails, the status stays failed: later values are skipped and the subkeys are not
    // visited.
    for (const RegistrarValue& value : key.values) {
        if (status == ERROR_SUCCESS) {
            status = SetText(holder.Get(), value.name.c_str(), value.text);
        }
    }
    return status == ERROR_SUCCESS ? RegisterUnder(holder.Get(), key.subkeys) : status;
}

LSTATUS RegisterUnder(HKEY parent, const std::vector<RegistrarKey>& keys) {
    for (const RegistrarKey& key : keys) {
        if (const LSTATUS status = RegisterKey(parent, key); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

// Unregisters the subkeys and named texts of the open `key`; `empty` tells whether it has no
// subkeys left.
LSTATUS ClearKey(HKEY key, const RegistrarKey& script, bool& empty) {
    // Subkeys are unregistered first, so that the key can turn out empty. A NoRemove key reports
    // itself as not empty, so it is never deleted.
    LSTATUS status = UnregisterUnder(key, script.subkeys);
    if (status != ERROR_SUCCESS || script.removal == KeyRemoval::NoRemove) {
        empty = false;
        return status;
    }
    for (const RegistrarValue& value : script.values) {
        status = RegDeleteValueW(key, value.name.c_str());
        if (status != ERROR_SUCCESS && !Missing(status)) {
            return status;
        }
    }
    // Only subkeys decide emptiness. Values the script does not name, and the default text, are
    // deleted along with the key.
    empty = !HasSubkeys(key);
    return ERROR_SUCCESS;
}

LSTATUS UnregisterKey(HKEY parent, const RegistrarKey& key) {
    if (key.removal == KeyRemoval::ForceRemove) {
        const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
        // A tree that is already gone counts as unregistered.
        return Missing(status) ? ERROR_SUCCESS : status;
    }
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (Missing(status)) {
        return ERROR_SUCCESS;
    }
    bool empty = false;
    {
        const RegKeyHolder holder(opened);
        if (status == ERROR_SUCCESS) {
            status = ClearKey(holder.Get(), key, empty);
        }
    }
    if (status == ERROR_SUCCESS && empty) {
        status = RegDeleteKeyW(parent, key.name.c_str());
    }
    return status;
}

LSTATUS UnregisterUnder(HKEY parent, const std::vector<RegistrarKey>& keys) {
    for (const RegistrarKey& key : keys) {
        if (const LSTATUS status = UnregisterKey(parent, key); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

// ERROR_SUCCESS maps to S_OK; any other status becomes a failure HRESULT that carries its Win32
// code.
HRESULT ToHResult(LSTATUS status) {
    return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

}  // namespace

// Single quotes are doubled so that the value stays one quoted text after expansion. For example,
// it's becomes it''s, which the parser reads back as it's.
void Registrar::AddReplacement(std::u16string_view name, std::u16string_view value) {
    std::u16string quoted;
    for (const char16_t c : value) {
        quoted += c;
        if (c == u'\'') {
            quoted += c;
        }
    }
    // New entries are appended, not replaced. FindReplacement searches from the back, so the
    // newest entry under a name wins.
    replacements_.emplace_back(name, std::move(quoted));
}

HRESULT Registrar::RegisterScript(std::u16string_view script, RegistrationScope scope) const {
    std::vector<RegistrarKey> keys;
    // Expansion and parsing both finish before any registry access, so a bad script writes
    // nothing.
    const HRESULT hr = Parse(script, keys);
    return FAILED(hr) ? hr : RegisterKeys(keys, scope);
}

HRESULT Registrar::UnregisterScript(std::u16string_view script, RegistrationScope scope) const {
    std::vector<RegistrarKey> keys;
    const HRESULT hr = Parse(script, keys);
    return FAILED(hr) ? hr : UnregisterKeys(keys, scope);
}

HRESULT Registrar::RegisterKeys(const std::vector<RegistrarKey>& keys, RegistrationScope scope) {
    RegKeyHolder root;
    LSTATUS status = OpenClassesRoot(scope, true, root);
    if (status == ERROR_SUCCESS) {
        status = RegisterUnder(root.Get(), keys);
    }
    return ToHResult(status);
}

HRESULT Registrar::UnregisterKeys(const std::vector<RegistrarKey>& keys, RegistrationScope scope) {
    RegKeyHolder root;
    LSTATUS status = OpenClassesRoot(scope, false, root);
    // A classes root that cannot be found has nothing to unregister, so that case is success.
    if (Missing(status)) {
        return S_OK;
    }
    if (status == ERROR_SUCCESS) {
        status = UnregisterUnder(root.Get(), keys);
    }
    return ToHResult(status);
}

HRESULT Registrar::Parse(std::u16string_view script, std::vector<RegistrarKey>& keys) const {
    std::u16string expanded;
    return Expand(script, expanded) ? ParseRegistrarScript(expanded, keys) : DISP_E_EXCEPTION;
}

// Walks the script once and copies characters. A %NAME% pair is replaced by the name's value, and
// %% by one %: 5%% gives 5%. An unmatched % or an unknown name fails the whole expansion.
bool Registrar::Expand(std::u16string_view script, std::u16string& expanded) const {
    expanded.clear();
    for (std::size_t pos = 0; pos < script.size(); ++pos) {
        if (script[pos] != u'%') {
            expanded += script[pos];
            continue;
        }
        const std::size_t end = script.find(u'%', pos + 1);
        if (end == std::u16string_view::npos) {
            return false;
        }
        const std::u16string_view name = script.substr(pos + 1, end - pos - 1);
        // An empty name is the %% pair, so no lookup is made for it.
        const std::u16string* value = name.empty() ? nullptr : FindReplacement(name);
        if (!name.empty() && value == nullptr) {
            return false;
        }
        expanded += value == nullptr ? std::u16string(u"%") : *value;
        // pos moves to the closing %, and the loop's increment then steps past it.
        pos = end;
    }
    return true;
}

const std::u16string* Registrar::FindReplacement(std::u16string_view name) const {
    for (auto it = replacements_.rbegin(); it != replacements_.rend(); ++it) {
        if (EqualsIgnoringCaseAZ(it->first, name)) {
            return &it->second;
        }
    }
    return nullptr;
}

}  // namespace platform
