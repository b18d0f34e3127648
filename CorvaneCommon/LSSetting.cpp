/*
 * Reads the product's settings from up to four registry keys and writes user settings. The key
 * paths are derived once from the company and product names. The single LSSetting opens user
 * policy, machine policy, user settings and machine settings, in that order of precedence. Every
 * lookup walks the opened keys under one lock, takes the first key that holds the value and
 * reopens a key found deleted. Reads check the stored type, string buffers grow as needed and
 * REG_EXPAND_SZ values are expanded.
 */
#include "CorvaneCommon/LSSetting.h"

#include <vector>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/OwnVersion.h"
#include "CorvaneCommon/TextHelpers.h"
#include "platform/LastError.h"
#include "platform/system/Environment.h"
#include "platform/system/Module.h"

namespace {

// Room for 259 characters plus the NUL; a longer value makes ReadShortString's query fail with
// ERROR_MORE_DATA.
constexpr DWORD kNameRoom = 260;  // characters, terminator included
constexpr DWORD kStringRoom = 260;
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

// Both codes mean the handle no longer names a live key, and Lookup then opens the key again by
// its path.
bool KeyWasDeleted(LONG error) {
    return error == static_cast<LONG>(ERROR_KEY_DELETED) ||
           error == static_cast<LONG>(ERROR_INVALID_HANDLE);
}

// Reads a REG_SZ of at most 259 characters.
bool ReadShortString(HKEY key, const char16_t* name, CStdStr& text) {
    std::vector<char16_t> buffer(kNameRoom, 0);
    DWORD type = 0;
    DWORD size = kNameRoom * sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != static_cast<LONG>(ERROR_SUCCESS) ||
        type != REG_SZ) {
        return false;
    }
    // Forces a terminator when the stored text filled the buffer without one.
    buffer.back() = 0;
    text = buffer.data();
    return true;
}

// The company and product names from the machine key, or the built-in pair.
std::pair<CStdStr, CStdStr> GetCompanyAndProduct() {
    HKEY key = nullptr;
    CStdStr company;
    CStdStr product;
    bool found = false;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KIVO", 0, KEY_READ, &key) ==
        static_cast<LONG>(ERROR_SUCCESS)) {
        RegKeyHolder holder(key);
        found = ReadShortString(key, u"Company", company) &&
                ReadShortString(key, u"ProductName", product);
    }
    // Both names must be read; with only one, the built-in pair is used, so company and product
    // always come from the same place.
    if (!found) {
        return {CStdStr(u"Corvane"), CStdStr(u"Corvane Vantrel")};
    }
    return {company, product};
}

struct KeyPaths {
    CStdStr settings;
    CStdStr policy;
};

// Both key paths from one reading of the names.
const KeyPaths& GetKeyPaths() {
    // The function-local static runs the lambda once, even when first calls are concurrent; with
    // the built-in pair the paths are SOFTWARE\Corvane\Corvane Vantrel and
    // SOFTWARE\Policies\Corvane\Corvane Vantrel.
    static const KeyPaths paths = [] {
        const auto [company, product] = GetCompanyAndProduct();
        return KeyPaths{FormatString(u"SOFTWARE\\%s\\%s", company, product),
                        FormatString(u"SOFTWARE\\Policies\\%s\\%s", company, product)};
    }();
    return paths;
}

}  // namespace

const CStdStr& LSSetting::GetSettingsKeyPath() {
    return GetKeyPaths().settings;
}

const CStdStr& LSSetting::GetPolicyKeyPath() {
    return GetKeyPaths().policy;
}

LSSetting& LSSetting::GetInstance() {
    // Allocated and never deleted, so the store stays usable while other statics are being
    // destroyed.
    static LSSetting* const instance = new LSSetting;
    return *instance;
}

LSSetting::LSSetting() {
    HKEY key = nullptr;
    // ERROR_SUCCESS is 0. Machine keys and policy keys are opened read-only; a missing policy key
    // is logged at diagnostic level only.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GetSettingsKeyPath().c_str(), 0, KEY_READ, &key) == 0) {
        machineSettings_.Reset(key);
    } else {
        LS_LOG_ERROR << "Failed to get machine settings keys";
    }
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GetPolicyKeyPath().c_str(), 0, KEY_READ, &key) == 0) {
        machinePolicy_.Reset(key);
    } else {
        LS_LOG_DIAG << "Failed to get machine policy settings keys";
    }
    if (RegOpenKeyExW(HKEY_CURRENT_USER, GetPolicyKeyPath().c_str(), 0, KEY_READ, &key) == 0) {
        userPolicy_.Reset(key);
    } else {
        LS_LOG_DIAG << "Failed to get user policy settings keys";
    }
    // The user settings key is created when missing, with read and write rights, because
    // SaveUserString writes to it.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, GetSettingsKeyPath().c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &key, nullptr) == 0) {
        userSettings_.Reset(key);
    } else {
        LS_LOG_ERROR << "Failed to get user settings keys";
    }
    // Listed from highest to lowest precedence. index is each source's fixed number (0 to 3),
    // which lookups report and log even when an earlier key could not be opened.
    const struct {
        HKEY root;
        RegKeyHolder* owner;
        LONG index;
        const CStdStr& path;
    } order[] = {
        {HKEY_CURRENT_USER, &userPolicy_, 0, GetPolicyKeyPath()},
        {HKEY_LOCAL_MACHINE, &machinePolicy_, 1, GetPolicyKeyPath()},
        {HKEY_CURRENT_USER, &userSettings_, 2, GetSettingsKeyPath()},
        {HKEY_LOCAL_MACHINE, &machineSettings_, 3, GetSettingsKeyPath()},
    };
    sources_.reserve(4);
    for (const auto& source : order) {
        // Keys that failed to open are left out, so sources_ holds between zero and four entries,
        // in this order.
        if (source.owner->Get() != nullptr) {
            sources_.push_back(
                {source.root, source.owner->Get(), source.index, source.path, source.owner});
        }
    }
}

LONG LSSetting::ReadDword(HKEY key, const CStdStr& name, DWORD& value) {
    DWORD type = 0;
    DWORD size = sizeof value;
    // The value is read into a local, so `value` keeps its contents on any failure; size is 4
    // bytes, so a longer value fails with ERROR_MORE_DATA before the type is checked.
    DWORD read = 0;
    const LONG error =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
    if (error != static_cast<LONG>(ERROR_SUCCESS)) {
        return error;
    }
    if (type != REG_DWORD) {
        LS_LOG_ERROR << "Failed to read dword registry key invalid type " << type;
        return -1;  // a value of another type: logged by the caller as error 0
    }
    value = read;
    return ERROR_SUCCESS;
}

LONG LSSetting::Read(Kind kind, HKEY key, const CStdStr& name, ConfigDetails& result) {
    if (kind == Kind::Dword) {
        return ReadDword(key, name, result.dwordValue);
    }
    return ReadRegistryString(key, name, result.stringValue);
}

LONG LSSetting::ReopenSource(SettingSource& source) {
    // The user settings key is for reading and writing, as when the store was created.
    const REGSAM access = source.owner == &userSettings_ ? kReadWrite : KEY_READ;
    HKEY key = nullptr;
    const LONG error = RegOpenKeyExW(source.root, source.path.c_str(), 0, access, &key);
    if (error != static_cast<LONG>(ERROR_SUCCESS)) {
        LS_LOG_ERROR << "Failed to reopen key " << error;
        return error;
    }
    // Both the holder and the source's copy of the handle are replaced, because Lookup reads
    // source.key.
    source.owner->Reset(key);
    source.key = key;
    return ERROR_SUCCESS;
}

LSSetting::ConfigDetails LSSetting::Lookup(Kind kind, const CStdStr& name, ConfigDetails result) {
    const char* const function =
        kind == Kind::Dword ? "GetUserDwordConfigDetails" : "GetUserStringConfigDetails";
    // The lock covers the whole walk, reopening included, so two lookups never reopen a key at the
    // same time.
    std::lock_guard guard(lock_);
    for (SettingSource& source : sources_) {
        ConfigDetails read;
        LONG error = Read(kind, source.key, name, read);
        // A deleted key is reopened by its path once and read again; when the reopen fails, its
        // error is logged below and the next source is tried.
        if (KeyWasDeleted(error)) {
            LS_LOG_DIAG << function << " Key Deleted source: " << source.index;
            error = ReopenSource(source);
            if (error == static_cast<LONG>(ERROR_SUCCESS)) {
                error = Read(kind, source.key, name, read);
            }
        }
        // The first success wins: a value held in user settings but in neither policy key reports
        // source 2.
        if (error == static_cast<LONG>(ERROR_SUCCESS)) {
            read.source = source.index;
            return read;
        }
        // A missing value, or a string of another type, is passed over silently; any other error
        // is logged (ReadDword's wrong-type -1 as 0) and the walk goes on.
        if (error != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
            LS_LOG_ERROR << "Error retrieving key: " << name << " from: " << source.index
                         << " error: " << (error == -1 ? 0 : error);
        }
    }
    // No source had the value, so the caller's fallback comes back unchanged, its source field
    // included.
    return result;
}

LSSetting::ConfigDetails LSSetting::GetUserDwordConfigDetails(const CStdStr& name,
                                                              DWORD defaultValue) {
    ConfigDetails fallback;
    fallback.dwordValue = defaultValue;
    return Lookup(Kind::Dword, name, fallback);
}

DWORD LSSetting::GetUserDword(const CStdStr& name, DWORD defaultValue) {
    return GetUserDwordConfigDetails(name, defaultValue).dwordValue;
}

// The default becomes 1 or 0, and any nonzero stored DWORD reads as true.
bool LSSetting::GetBool(const CStdStr& name, bool defaultValue) {
    return GetUserDword(name, defaultValue ? 1 : 0) != 0;
}

LSSetting::ConfigDetails LSSetting::GetUserStringConfigDetails(const CStdStr& name,
                                                               const CStdStr& defaultValue) {
    ConfigDetails fallback;
    // The default's text, up to its first NUL.
    fallback.stringValue = defaultValue.c_str();
    return Lookup(Kind::String, name, fallback);
}

CStdStr LSSetting::GetUserString(const CStdStr& name, const CStdStr& defaultValue) {
    return GetUserStringConfigDetails(name, defaultValue).stringValue;
}

bool LSSetting::SaveUserString(const CStdStr& name, const CStdStr& text,
                               const CStdStr& defaultValue) {
    if (userSettings_.Get() == nullptr) {
        LS_LOG_ERROR << "Invalid key - Failed to save user string " << name;
        return false;
    }
    // GetUserString takes lock_ itself, so it runs before the guard. It sees every source, so a
    // text that a policy key already gives is not written to the user key.
    if (GetUserString(name, defaultValue) == text) {
        return true;
    }
    std::lock_guard guard(lock_);
    const CStdStr value(text.c_str());
    // Bytes with the terminator: "abc" gives (3 + 1) * 2 = 8.
    const auto size = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    return RegSetValueExW(userSettings_.Get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          size) == static_cast<LONG>(ERROR_SUCCESS);
}

LONG LSSetting::ReadRegistryString(HKEY key, const CStdStr& name, CStdStr& text) {
    // Cleared first, so every failure leaves the text empty.
    text.clear();
    std::vector<char16_t> buffer(kStringRoom, 0);
    DWORD type = 0;
    DWORD size = kStringRoom * sizeof(char16_t);
    bool queriedTwice = false;
    LONG error = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(buffer.data()), &size);
    // On ERROR_MORE_DATA, size holds the bytes needed: 600 bytes gives 301 characters, and the
    // second query is told 600, so the last character stays 0.
    if (error == static_cast<LONG>(ERROR_MORE_DATA)) {
        // Room for the reported size and a terminator, for a value stored without one.
        buffer.assign(size / sizeof(char16_t) + 1, 0);
        error = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer.data()), &size);
        queriedTwice = true;
    }
    if (error != static_cast<LONG>(ERROR_SUCCESS)) {
        return error;
    }
    // A REG_MULTI_SZ keeps only its first string, because the copy stops at the first NUL. Any
    // other type returns ERROR_FILE_NOT_FOUND, so Lookup moves on without logging a second error
    // line.
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
        if (queriedTwice) {
            LS_LOG_ERROR << "Failed to read string registry key invalid type " << type;
        } else {
            LS_LOG_ERROR << "Failed to read string registry key with name '" << name
                         << "' invalid type " << type;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    // This also cuts a 260-character value stored without a NUL, read by the first query, to 259
    // characters.
    buffer.back() = 0;
    text = buffer.data();
    if (type == REG_EXPAND_SZ) {
        text = ExpandEnvironmentString(text);
    }
    return ERROR_SUCCESS;
}

CStdStr ExpandEnvironmentString(const CStdStr& text) {
    if (text.empty()) {
        return text;
    }
    // Called with no buffer, this returns the characters needed, terminator included.
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) {
        LS_LOG_ERROR << "Failed expanding string " << GetLastError();
        // A failed expansion keeps the text as stored.
        return text;
    }
    std::vector<char16_t> buffer(needed, 0);
    ExpandEnvironmentStringsW(text.c_str(), buffer.data(), needed);
    return CStdStr(buffer.data());
}

CStdStr LSSetting::GetModuleFileNameSafe(HMODULE module) {
    std::vector<char16_t> buffer(260, 0);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return CStdStr();
        }
        // A length equal to the buffer size means the name was cut off, so the buffer doubles, 260
        // to 520 to 1040, until the name fits; a length of zero is a failure and gives empty text.
        if (length < buffer.size()) {
            return CStdStr(buffer.data());
        }
        buffer.assign(buffer.size() * 2, 0);
    }
}

CStdStr GetOwnModulePath() {
    // The version record is the anchor: using it keeps it linked into every binary that holds
    // this code, where the version check reads it.
    return CStdStr(platform::ModulePathOfAddress(&OwnVersionRecord));
}

CStdStr GetOwnModuleFileName() {
    const CStdStr path = GetOwnModulePath();
    // The only failure here: it is logged with the last error and thrown as a bare E_FAIL.
    if (path.empty()) {
        LS_LOG_ERROR << "Failed to get address of static " << GetLastError();
        throw E_FAIL;
    }
    return RemoveExtension(GetFileNamePart(path));
}
