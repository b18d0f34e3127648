// The registry through its API. A fuzzed file becomes the user root's file; read through the
// functions of Registry.h (every name and value with a buffer of exactly its size, which must
// serve, and one a unit or byte short, which must answer ERROR_MORE_DATA with the size needed
// and write nothing beyond it) it must give the tree the parser reads from the file, or
// nothing for a malformed file. Then a value is set on one of its keys: the file read back
// holds the same tree with that value and nothing else changed (comments, encoding, line
// ends), and a malformed file refuses the change (ERROR_REGISTRY_CORRUPT) and stays as it was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzFiles.h"
#include "fuzz/support/RegistryTreeText.h"
#include "platform/registry/RegKeyHolder.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFileParser.h"
#include "platform/registry/RegistryStore.h"

namespace {

using fuzzsupport::Printable;
using fuzzsupport::RegistryFormatText;
using fuzzsupport::RegistryTreeText;
using platform::RegistryKey;
using platform::RegistryValue;

constexpr std::u16string_view kRoot = u"HKEY_CURRENT_USER";
constexpr char16_t kProbeName[] = u"FuzzProbe";

using NameCall = std::function<LONG(char16_t* name, DWORD* length)>;
using DataCall = std::function<LONG(DWORD* type, BYTE* data, DWORD* size)>;

// Reads a name through `call`, first with room enough, then checks it with a buffer of exactly
// its size and with one a unit short. The status of the first read when it is not a success.
LONG ReadName(const NameCall& call, std::u16string& name) {
    for (DWORD room = 64;; room *= 2) {
        std::vector<char16_t> buffer(room);
        DWORD length = room;
        const LONG status = call(buffer.data(), &length);
        if (status == ERROR_MORE_DATA) {
            LS_FUZZ_CHECK(room < (1u << 24), "a name that never fits");
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
        LS_FUZZ_CHECK(length < room && buffer[length] == 0, "a name without its NUL");
        name.assign(buffer.data(), length);
        break;
    }
    const auto exact = std::make_unique<char16_t[]>(name.size() + 1);
    DWORD length = static_cast<DWORD>(name.size() + 1);
    LS_FUZZ_CHECK(call(exact.get(), &length) == ERROR_SUCCESS && length == name.size() &&
                      std::u16string_view(exact.get(), length) == name && exact[length] == 0,
                  "a buffer of exactly its size does not give the name " + Printable(name));
    const auto oneShort = std::make_unique<char16_t[]>(name.size());
    length = static_cast<DWORD>(name.size());
    LS_FUZZ_CHECK(call(oneShort.get(), &length) == ERROR_MORE_DATA,
                  "a buffer one unit short serves for the name " + Printable(name));
    return ERROR_SUCCESS;
}

// Reads a value's type and data through `call`: its size, then a buffer of exactly that size,
// then one a byte short.
RegistryValue ReadData(const DataCall& call, const std::u16string& name) {
    RegistryValue value;
    DWORD size = 0;
    LS_FUZZ_CHECK(call(&value.type, nullptr, &size) == ERROR_SUCCESS,
                  "the size of the value " + Printable(name) + " cannot be read");
    const auto exact = std::make_unique<BYTE[]>(size);
    DWORD type = REG_NONE;
    DWORD got = size;
    LS_FUZZ_CHECK(
        call(&type, exact.get(), &got) == ERROR_SUCCESS && got == size && type == value.type,
        "a buffer of exactly its size does not give the value " + Printable(name));
    value.data.assign(exact.get(), exact.get() + size);
    if (size > 0) {
        const auto oneShort = std::make_unique<BYTE[]>(size - 1);
        DWORD room = size - 1;
        LS_FUZZ_CHECK(call(nullptr, oneShort.get(), &room) == ERROR_MORE_DATA && room == size,
                      "a buffer one byte short does not answer the size of " + Printable(name));
    }
    return value;
}

// The name at an index of a key's values or subkeys, read through `call`; false past the last.
bool ListedName(const NameCall& call, std::u16string& name) {
    const LONG status = ReadName(call, name);
    LS_FUZZ_CHECK(status == ERROR_SUCCESS || status == ERROR_NO_MORE_ITEMS,
                  "enumerating answers " + std::to_string(status));
    return status == ERROR_SUCCESS;
}

bool HasNul(std::u16string_view name) {
    return name.find(u'\0') != std::u16string_view::npos;
}

// What the API shows of a root: its tree, and the paths of the keys that can be opened by
// name (a name with a NUL cannot be), the root first.
struct ApiView {
    RegistryKey tree;
    std::vector<std::u16string> paths;
};

void ReadValues(HKEY key, RegistryKey& into) {
    std::u16string name;
    for (DWORD index = 0; ListedName(
             [&](char16_t*buffer, DWORD*length) {
                 return RegEnumValueW(key, index, buffer, length, nullptr, nullptr, nullptr,
                                      nullptr);
             },
             name);
         ++index) {
        std::vector<char16_t> nameBuffer(name.size() + 1);
        const RegistryValue listed = ReadData(
            [&](DWORD* type, BYTE* data, DWORD* size) {
                DWORD length = static_cast<DWORD>(nameBuffer.size());
                return RegEnumValueW(key, index, nameBuffer.data(), &length, nullptr, type, data,
                                     size);
            },
            name);
        if (!HasNul(name)) {
            const RegistryValue queried = ReadData(
                [&](DWORD* type, BYTE* data, DWORD* size) {
                    return RegQueryValueExW(key, name.c_str(), nullptr, type, data, size);
                },
                name);
            LS_FUZZ_CHECK(queried == listed, "the value " + Printable(name) +
                                                 " is queried otherwise than it is listed");
        }
        LS_FUZZ_CHECK(into.SetValue(name, listed), "the value " + Printable(name) + " twice");
    }
}

void ReadKey(HKEY key, const std::u16string& path, RegistryKey& into, ApiView& view) {
    view.paths.push_back(path);
    ReadValues(key, into);
    std::u16string name;
    for (DWORD index = 0; ListedName(
             [&](char16_t*buffer, DWORD*length) {
                 return RegEnumKeyExW(key, index, buffer, length, nullptr, nullptr, nullptr,
                                      nullptr);
             },
             name);
         ++index) {
        bool created = false;
        RegistryKey& child = into.CreateSubkey(name, created);
        LS_FUZZ_CHECK(created, "the key " + Printable(name) + " twice");
        if (HasNul(name)) {
            continue;
        }
        HKEY opened = nullptr;
        LS_FUZZ_CHECK(RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS,
                      "the listed key " + Printable(name) + " does not open");
        const RegKeyHolder holder(opened);
        ReadKey(opened, path.empty() ? name : path + u"\\" + name, child, view);
    }
}

void ReadThroughApi(ApiView& view) {
    ReadKey(HKEY_CURRENT_USER, u"", view.tree, view);
}

// Empties the keys whose names hold a NUL: the API cannot open them to show what they hold.
void DropUnreachable(RegistryKey& key) {
    for (const auto& [name, subkey] : key.AllSubkeys()) {
        if (HasNul(name)) {
            subkey->Clear();
        } else {
            DropUnreachable(*subkey);
        }
    }
}

void CheckApiShows(const RegistryKey& expected, const char* when) {
    const std::unique_ptr<RegistryKey> reachable = expected.Clone();
    DropUnreachable(*reachable);
    const std::string wanted = RegistryTreeText(*reachable, false);
    ApiView view;
    ReadThroughApi(view);
    const std::string shown = RegistryTreeText(view.tree, false);
    LS_FUZZ_CHECK(shown == wanted,
                  std::string(when) + ", the API shows\n" + shown + "instead of\n" + wanted);
}

std::vector<std::u16string> SplitPath(const std::u16string& path) {
    std::vector<std::u16string> parts;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Sets the probe value on the key at `path` and checks what the file then holds.
void CheckValueSet(const std::u16string& path, bool wellFormed, const RegistryKey& before,
                   const platform::RegistryFileFormat& format) {
    const std::string& file = fuzzsupport::UseFuzzRegistry().user;
    const std::string bytesBefore = fuzzsupport::ReadWholeFile(file);
    HKEY key = HKEY_CURRENT_USER;
    if (!path.empty()) {
        LS_FUZZ_CHECK(
            RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS,
            "the key " + Printable(path) + " does not open to set a value");
    }
    const RegKeyHolder holder(path.empty() ? nullptr : key);
    const RegistryValue probe = RegistryValue::FromText(REG_SZ, u"set by the fuzz target");
    const LONG status = RegSetValueExW(key, kProbeName, 0, probe.type, probe.data.data(),
                                       static_cast<DWORD>(probe.data.size()));
    if (!wellFormed) {
        LS_FUZZ_CHECK(status == ERROR_REGISTRY_CORRUPT,
                      "a malformed file answers " + std::to_string(status) + " to a change");
        LS_FUZZ_CHECK(fuzzsupport::ReadWholeFile(file) == bytesBefore,
                      "a malformed file was overwritten");
        return;
    }
    LS_FUZZ_CHECK(status == ERROR_SUCCESS, "setting a value answers " + std::to_string(status));
    const std::unique_ptr<RegistryKey> expected = before.Clone();
    expected->Find(SplitPath(path))->SetValue(kProbeName, probe);

    const std::string bytesAfter = fuzzsupport::ReadWholeFile(file);
    RegistryKey after;
    platform::RegistryFileFormat afterFormat;
    std::string error;
    LS_FUZZ_CHECK(platform::RegistryFileParser::Parse(bytesAfter, kRoot, after, error, afterFormat),
                  "the changed file does not read: " + error);
    const std::string wanted = RegistryTreeText(*expected, true);
    const std::string got = RegistryTreeText(after, true);
    LS_FUZZ_CHECK(got == wanted, "the changed file holds\n" + got + "instead of\n" + wanted);
    LS_FUZZ_CHECK(RegistryFormatText(afterFormat) == RegistryFormatText(format),
                  "the changed file's form " + RegistryFormatText(format) + " became " +
                      RegistryFormatText(afterFormat));
    CheckApiShows(after, "after the change");
    platform::RegistryStore::TakeInFileChanges();
    CheckApiShows(after, "after the change, the file taken in again");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseFuzzRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    fuzzsupport::WriteUserRegistryFile(content);

    RegistryKey parsed;
    platform::RegistryFileFormat format;
    std::string error;
    const bool wellFormed =
        platform::RegistryFileParser::Parse(content, kRoot, parsed, error, format);
    if (!wellFormed) {
        parsed.Clear();
    }
    CheckApiShows(parsed, wellFormed ? "for a file that parses" : "for a malformed file");

    ApiView view;
    ReadThroughApi(view);
    CheckValueSet(view.paths[size % view.paths.size()], wellFormed, parsed, format);
    return 0;
}
