/*
 * Builds the registry keys of a type library as a tree of RegistrarKey values and hands it to the
 * Registrar to write or remove under the chosen scope. LibraryKeys yields two roots, TypeLib and
 * Interface, built fresh on every call; registering and unregistering build the same key names, so
 * the keys removed are the ones written.
 */
#include "platform/comserver/TypeLibraryRegistration.h"

#include <vector>

#include "platform/comserver/Registrar.h"

namespace platform {
namespace {

// The class that marshals dual interfaces through their type information.
constexpr char16_t kAutomationMarshaler[] = u"{00020424-0000-0000-C000-000000000046}";

// Digits are prepended lowest first; the do-while emits "0" for zero, and 31 gives "1f".
std::u16string Hex(unsigned value) {
    static constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

// Only '/' splits folders: "C:/app/lib.tlb" gives "C:/app", and a path with no slash gives an
// empty folder.
std::u16string FolderOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'/');
    return std::u16string(slash == std::u16string_view::npos ? std::u16string_view()
                                                             : path.substr(0, slash));
}

RegistrarKey TextKey(std::u16string name, std::u16string text) {
    RegistrarKey key;
    key.name = std::move(name);
    key.defaultText = std::move(text);
    return key;
}

RegistrarKey LibraryKey(const TypeLibrary& library, std::u16string_view path) {
    RegistrarKey version =
        TextKey(TypeLibraryVersionText(library.majorVersion, library.minorVersion), library.name);
    // The version key and each interface key are marked ForceRemove while the shared TypeLib and
    // Interface roots are marked NoRemove; the libid key carries neither mark.
    version.removal = KeyRemoval::ForceRemove;
    RegistrarKey locale;
    locale.name = u"0";
    locale.subkeys.push_back(TextKey(u"win32", std::u16string(path)));
    version.subkeys = {TextKey(u"FLAGS", u"0"), TextKey(u"HELPDIR", FolderOf(path)),
                       std::move(locale)};
    RegistrarKey libid;
    libid.name = GuidText(library.libid);
    libid.subkeys.push_back(std::move(version));
    RegistrarKey typeLib;
    typeLib.name = u"TypeLib";
    typeLib.removal = KeyRemoval::NoRemove;
    typeLib.subkeys.push_back(std::move(libid));
    return typeLib;
}

RegistrarKey InterfacesKey(const TypeLibrary& library) {
    RegistrarKey interfaces;
    interfaces.name = u"Interface";
    interfaces.removal = KeyRemoval::NoRemove;
    // Every dual interface gets its own key; a library with none leaves the Interface root without
    // subkeys.
    for (const DispatchInterface& dual : library.interfaces) {
        RegistrarKey key = TextKey(GuidText(dual.iid), dual.name);
        key.removal = KeyRemoval::ForceRemove;
        RegistrarKey typeLib = TextKey(u"TypeLib", GuidText(library.libid));
        typeLib.values.push_back(
            {u"Version", TypeLibraryVersionText(library.majorVersion, library.minorVersion)});
        key.subkeys = {TextKey(u"ProxyStubClsid", kAutomationMarshaler),
                       TextKey(u"ProxyStubClsid32", kAutomationMarshaler), std::move(typeLib)};
        interfaces.subkeys.push_back(std::move(key));
    }
    return interfaces;
}

std::vector<RegistrarKey> LibraryKeys(const TypeLibrary& library, std::u16string_view path) {
    std::vector<RegistrarKey> keys;
    keys.push_back(LibraryKey(library, path));
    keys.push_back(InterfacesKey(library));
    return keys;
}

}  // namespace

HRESULT RegisterTypeLibrary(const TypeLibrary& library, std::u16string_view path,
                            RegistrationScope scope) {
    return Registrar::RegisterKeys(LibraryKeys(library, path), scope);
}

HRESULT UnregisterTypeLibrary(const TypeLibrary& library, RegistrationScope scope) {
    // The path only feeds default texts, never key names, so an empty one still names every key
    // that registration wrote.
    return Registrar::UnregisterKeys(LibraryKeys(library, u""), scope);
}

std::u16string GuidText(REFGUID guid) {
    // One extra character holds the terminator StringFromGUID2 writes; the result keeps just the
    // GuidTextLength characters before it.
    char16_t text[GuidTextLength + 1];
    StringFromGUID2(guid, text, GuidTextLength + 1);
    return std::u16string(text, GuidTextLength);
}

std::u16string TypeLibraryVersionText(WORD major, WORD minor) {
    return Hex(major) + u"." + Hex(minor);
}

}  // namespace platform
