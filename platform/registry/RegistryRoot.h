#pragma once
// One registry root (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) backed by its file: the key
// tree as the file holds it now, and changes written back to the file in the encoding, line
// ends and comments it was read with. A missing file is an empty root; an unreadable or
// malformed one is logged, reads as empty and is never written.
// Not thread-safe: the caller serialises access.

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/RegistryFile.h"
#include "platform/registry/RegistryFileFormat.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryWatch.h"

namespace platform {

class RegistryRoot {
public:
    // `watch` tells, as its file `watchIndex`, whether the file may have changed.
    RegistryRoot(std::u16string name, std::string path, bool perUser, RegistryWatch& watch,
                 std::size_t watchIndex);

    const std::u16string& Name() const { return name_; }
    const std::string& Path() const { return file_.Path(); }

    // The root key as the file holds it now; the file is read again when it changed (checked
    // when the watch says that it may have).
    RegistryKey& Current();

    // Applies a change to the root's tree; sets `changed` when it changed something.
    using Change = std::function<LONG(RegistryKey& tree, bool& changed)>;
    // Under the file's lock, reads the file again and applies `change` to a copy of the tree.
    // When the change succeeds and changed something, writes the copy and makes it current.
    // Returns the change's error, or the error that kept the file from being read or written.
    LONG Update(const Change& change);

private:
    void Load();

    std::u16string name_;
    RegistryFile file_;
    RegistryWatch& watch_;
    std::size_t watchIndex_;
    std::unique_ptr<RegistryKey> tree_;
    RegistryFileFormat format_;
    // ERROR_SUCCESS, or why the file as last read must not be overwritten.
    LONG readError_ = ERROR_SUCCESS;
};

}  // namespace platform
