/*
 * Holds the one registry behind the Win32-style calls: a watch over the two root files, the two
 * roots, fixed handles for the predefined roots, and a map owning every other open handle, whose
 * address is its HKEY. Each call runs under one mutex through WithKey, which refreshes the root
 * and reaches the key through the handle's record. Edits go through Write into
 * RegistryRoot::Update, which applies them to a fresh copy, finds the key again by path, and
 * writes the file.
 */
#include "platform/registry/RegistryStore.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/text/CodePage.h"

namespace platform {

namespace {

// Deleting needs at least one of these rights on the handle.
constexpr REGSAM kDeleteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000;

// The store while it exists, for TakeInFileChanges.
std::atomic<RegistryStore*> madeStore{nullptr};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
    // HOME is used when set and non-empty; otherwise the password database entry of the real user
    // is used, and "." when that fails too.
    std::string home = Environment("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return found->pw_dir;
    }
    return ".";
}

std::string ConfigFolder() {
    const std::string config = Environment("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; an empty or relative one falls back to
    // HOME/.config.
    return config.starts_with('/') ? config : HomeFolder() + "/.config";
}

// The names of a subkey path; a trailing backslash is ignored.
LONG SplitPath(LPCWSTR subKey, std::vector<std::u16string>& parts) {
    // A null or empty subKey gives no parts, which callers read as the key itself.
    const std::u16string_view path(subKey == nullptr ? u"" : subKey);
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        // Empty parts are refused, so "A\\B" and a leading backslash give ERROR_BAD_PATHNAME.
        // "A\B\" ends the loop at start = 4 = size and yields {A, B}.
        if (end == start) {
            return ERROR_BAD_PATHNAME;
        }
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// Whether a name can be written to the root's file and read back as it was.
bool IsStorableName(std::u16string_view name) {
    std::string unused;
    // A CR or LF would split the name's line in the file, and a name that fails conversion to
    // UTF-8 could not be written.
    return name.find_first_of(u"\r\n") == std::u16string_view::npos && TryUtf16ToUtf8(name, unused);
}

std::u16string_view NameOf(LPCWSTR name) {
    return name == nullptr ? u"" : name;
}

bool IsPredefined(HKEY key) {
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

LONG CopyName(std::u16string_view text, LPWSTR name, DWORD* nameLength) {
    // `*nameLength` is the buffer size in characters including the terminator, so "Run" needs at
    // least 4. On success it becomes 3; on ERROR_MORE_DATA it is left as passed.
    if (*nameLength <= text.size()) {
        return ERROR_MORE_DATA;
    }
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    *nameLength = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

LONG CopyValue(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* dataSize) {
    const auto needed = static_cast<DWORD>(value.data.size());
    if (type != nullptr) {
        *type = value.type;
    }
    // The type is reported even when the data does not fit. A null `data` makes this a size query
    // that succeeds.
    if (data != nullptr && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) {
        std::copy(value.data.begin(), value.data.end(), data);
    }
    if (dataSize != nullptr) {
        *dataSize = needed;
    }
    return ERROR_SUCCESS;
}

template <typename Map>
auto Nth(const Map& map, DWORD index) {
    // Walks from the start each time; indices follow RegistryNameLess order and shift whenever the
    // key changes.
    return index < map.size() ? std::next(map.begin(), index) : map.end();
}

}  // namespace

RegistryStore& RegistryStore::Instance() {
    // Ends with the statics of the code that holds it (at exit, or when a library is
    // unloaded), so that its watch's thread never outlives that code.
    static RegistryStore store;
    return store;
}

void RegistryStore::TakeInFileChanges() {
    if (RegistryStore* store = madeStore) {
        store->watch_.TakeInEvents();
    }
}

void RegistryStore::CheckFilesAtEveryQuery(bool everyQuery) {
    watch_.CheckEveryTime(everyQuery);
}

std::string RegistryStore::UserFilePath() {
    const std::string path = Environment("LS_REGISTRY_HKCU");
    return path.empty() ? ConfigFolder() + "/kivo/registry-hkcu.reg" : path;
}

std::string RegistryStore::MachineFilePath() {
    const std::string path = Environment("LS_REGISTRY_HKLM");
    return path.empty() ? "/etc/kivo/registry-hklm.reg" : path;
}

// Members are built in declaration order, so watch_ exists before the roots that use it. Each
// root's Current loads its file before its fixed handle takes the root key's record with all
// rights and an empty path.
RegistryStore::RegistryStore()
    : watch_({UserFilePath(), MachineFilePath()}),
      user_(u"HKEY_CURRENT_USER", UserFilePath(), true, watch_, 0),
      machine_(u"HKEY_LOCAL_MACHINE", MachineFilePath(), false, watch_, 1),
      userRoot_{&user_, user_.Current().State(), {}, KEY_ALL_ACCESS},
      machineRoot_{&machine_, machine_.Current().State(), {}, KEY_ALL_ACCESS} {
    madeStore = this;
}

RegistryStore::~RegistryStore() {
    madeStore = nullptr;
}

template <typename Body>
LONG RegistryStore::WithKey(HKEY key, REGSAM rights, const Body& body) {
    const std::lock_guard guard(mutex_);
    const auto found = handles_.find(key);
    HKEY__* handle = key == HKEY_CURRENT_USER    ? &userRoot_
                     : key == HKEY_LOCAL_MACHINE ? &machineRoot_
                     : found != handles_.end()   ? found->second.get()
                                                 : nullptr;
    if (handle == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // Any one of the listed rights suffices; 0 skips the check, as Open and Create do.
    if (rights != 0 && (handle->sam & rights) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    // A reload moves records into the new tree, so the record read next points at the key as the
    // file holds it now, or is null once the key is gone.
    handle->root->Current();
    RegistryKey* current = handle->state->key;
    return current == nullptr ? ERROR_KEY_DELETED : body(*handle, *current);
}

LONG RegistryStore::Write(const HKEY__& handle, const std::vector<std::u16string>& path,
                          const KeyChange& change) {
    return handle.root->Update([&](RegistryKey& tree, bool& changed) -> LONG {
        // Update has just reread the file under its lock; a key removed meanwhile by another
        // writer had its record nulled by that reload.
        if (handle.state->key == nullptr) {
            return ERROR_KEY_DELETED;
        }
        // The change works on Update's copy, not the tree the record points at, so the key is
        // found again by path.
        RegistryKey* key = tree.Find(path);
        return key == nullptr ? ERROR_FILE_NOT_FOUND : change(*key, changed);
    });
}

HKEY RegistryStore::NewHandle(const HKEY__& parent, const std::vector<std::u16string>& subPath,
                              RegistryKey& key, REGSAM sam) {
    // The handle shares the key's record and stores the parent's path plus `subPath`, which Write
    // uses to find the key in a copy.
    auto handle = std::make_unique<HKEY__>(HKEY__{parent.root, key.State(), parent.path, sam});
    handle->path.insert(handle->path.end(), subPath.begin(), subPath.end());
    HKEY result = handle.get();
    handles_.emplace(result, std::move(handle));
    return result;
}

LONG RegistryStore::Open(HKEY parent, LPCWSTR subKey, REGSAM sam, HKEY* result) {
    std::vector<std::u16string> parts;
    if (const LONG error = SplitPath(subKey, parts)) {
        return error;
    }
    return WithKey(parent, 0, [&](const HKEY__& handle, RegistryKey& current) -> LONG {
        // An empty subKey on a predefined root returns the root itself, which Close accepts as a
        // no-op. On any other handle it opens a second handle to the same key.
        if (parts.empty() && IsPredefined(parent)) {
            *result = parent;
            return ERROR_SUCCESS;
        }
        RegistryKey* key = current.Find(parts);
        if (key == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        *result = NewHandle(handle, parts, *key, sam);
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::Create(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM sam, HKEY* result,
                           DWORD* disposition) {
    std::vector<std::u16string> parts;
    if (const LONG error = SplitPath(subKey, parts)) {
        return error;
    }
    if ((options & REG_OPTION_VOLATILE) != 0) {
        return ERROR_NOT_SUPPORTED;
    }
    return WithKey(parent, 0, [&](const HKEY__& handle, RegistryKey& current) -> LONG {
        bool created = false;
        if (current.Find(parts) == nullptr) {
            if (const LONG error = CreatePath(handle, parts, created)) {
                return error;
            }
        }
        *result = NewHandle(handle, parts, *handle.state->key->Find(parts), sam);
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::CreatePath(const HKEY__& handle, const std::vector<std::u16string>& parts,
                               bool& created) {
    // Needs KEY_CREATE_SUB_KEY on the parent even though Create's WithKey asks for no rights.
    if ((handle.sam & KEY_CREATE_SUB_KEY) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    // A key the file could not hold, or one deeper than the registry allows, is refused.
    if (!std::all_of(parts.begin(), parts.end(), IsStorableName) ||
        handle.path.size() + parts.size() > kMaxRegistryKeyDepth) {
        return ERROR_INVALID_PARAMETER;
    }
    // The whole path is made in one write. With "A\B" where only A exists, A is reused and B is
    // made, so `changed` and `created` are true.
    return Write(handle, handle.path, [&](RegistryKey& key, bool& changed) {
        RegistryKey* at = &key;
        for (const std::u16string& part : parts) {
            bool made = false;
            at = &at->CreateSubkey(part, made);
            changed = changed || made;
        }
        created = changed;
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::Close(HKEY key) {
    const std::lock_guard guard(mutex_);
    // Closing a predefined root always succeeds and frees nothing; erasing a handle frees it and
    // its share of the record.
    return IsPredefined(key) || handles_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegistryStore::QueryValue(HKEY key, LPCWSTR name, DWORD* type, BYTE* data, DWORD* dataSize) {
    return WithKey(key, KEY_QUERY_VALUE, [&](const HKEY__&, RegistryKey& current) {
        const RegistryValue* value = current.FindValue(NameOf(name));
        return value == nullptr ? ERROR_FILE_NOT_FOUND : CopyValue(*value, type, data, dataSize);
    });
}

LONG RegistryStore::SetValue(HKEY key, LPCWSTR name, RegistryValue value) {
    if (!IsStorableName(NameOf(name))) {
        return ERROR_INVALID_PARAMETER;
    }
    return WithKey(key, KEY_SET_VALUE, [&](const HKEY__& handle, RegistryKey& current) -> LONG {
        const RegistryValue* existing = current.FindValue(NameOf(name));
        // An equal value in the current tree returns at once, without locking or writing the file.
        if (existing != nullptr && *existing == value) {
            return ERROR_SUCCESS;
        }
        return Write(handle, handle.path, [&](RegistryKey& at, bool& changed) {
            // Set again on the fresh copy, since another writer may have changed it; an equal
            // value leaves `changed` false and nothing is written.
            changed = at.SetValue(NameOf(name), value);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegistryStore::DeleteValue(HKEY key, LPCWSTR name) {
    return WithKey(key, KEY_SET_VALUE, [&](const HKEY__& handle, RegistryKey&) {
        return Write(handle, handle.path, [&](RegistryKey& at, bool& changed) {
            changed = at.RemoveValue(NameOf(name));
            return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

LONG RegistryStore::DeleteKey(HKEY key, LPCWSTR subKey, bool withSubkeys) {
    std::vector<std::u16string> parent;
    if (const LONG error = SplitPath(subKey, parent)) {
        return error;
    }
    return WithKey(key, kDeleteRights, [&](const HKEY__& handle, RegistryKey&) -> LONG {
        // Only the key's values and subkeys go here, not the key itself, so a root handle can be
        // cleared this way.
        if (parent.empty() && withSubkeys) {
            return Write(handle, handle.path, [](RegistryKey& at, bool& changed) {
                changed = at.Clear();
                return ERROR_SUCCESS;
            });
        }
        // This builds the full path from the root. For example, a handle at {Software} with subKey
        // "App" gives parent {Software} and name "App".
        parent.insert(parent.begin(), handle.path.begin(), handle.path.end());
        if (parent.empty()) {
            // An empty full path names a root, which cannot be deleted.
            return ERROR_ACCESS_DENIED;
        }
        const std::u16string name = parent.back();
        parent.pop_back();
        return Write(handle, parent, [&](RegistryKey& at, bool& changed) -> LONG {
            const RegistryKey* victim = at.FindSubkey(name);
            if (victim == nullptr) {
                return ERROR_FILE_NOT_FOUND;
            }
            if (!withSubkeys && !victim->AllSubkeys().empty()) {
                return ERROR_ACCESS_DENIED;
            }
            // Handles to the removed key and its subkeys read as deleted once Update replaces the
            // tree.
            changed = at.RemoveSubkey(name);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegistryStore::EnumKey(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength) {
    return WithKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const HKEY__&, RegistryKey& current) {
        const auto found = Nth(current.AllSubkeys(), index);
        return found == current.AllSubkeys().end() ? ERROR_NO_MORE_ITEMS
                                                   : CopyName(found->first, name, nameLength);
    });
}

LONG RegistryStore::EnumValue(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* type,
                              BYTE* data, DWORD* dataSize) {
    return WithKey(key, KEY_QUERY_VALUE, [&](const HKEY__&, RegistryKey& current) {
        const auto found = Nth(current.AllValues(), index);
        if (found == current.AllValues().end()) {
            return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        }
        const LONG error = CopyName(found->first, name, nameLength);
        // If the name does not fit, nothing about the value is reported.
        return error != ERROR_SUCCESS ? error : CopyValue(found->second, type, data, dataSize);
    });
}

}  // namespace platform
