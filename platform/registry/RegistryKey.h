#pragma once
// One key of an in-memory registry tree: its values and subkeys, each looked up by name
// without regard to case (over all of Unicode) and kept with the case it was first written
// with.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/registry/RegistryValue.h"

namespace platform {

class RegistryKey;

// Levels of keys below a root, as the registry allows.
constexpr std::size_t kMaxRegistryKeyDepth = 512;

// Orders names as the registry compares them: without regard to case, each character folded
// as Unicode folds it.
struct RegistryNameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view left, std::u16string_view right) const;
};

// What an open handle holds of its key: the key in the current tree, or null once the key has
// been deleted. A key keeps its record across reloads of the tree for as long as its path
// exists.
struct RegistryKeyState {
    RegistryKey* key = nullptr;
};

class RegistryKey {
public:
    using Values = std::map<std::u16string, RegistryValue, RegistryNameLess>;
    using Subkeys = std::map<std::u16string, std::unique_ptr<RegistryKey>, RegistryNameLess>;
    // Comment lines of the root's file, as they stood before the key's section or one of its
    // values; they go with the key or the value.
    using Comments = std::vector<std::u16string>;

    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // Marks the key's record deleted unless another tree took it over.
    ~RegistryKey();

    const Values& AllValues() const { return values_; }
    const Subkeys& AllSubkeys() const { return subkeys_; }

    const RegistryValue* FindValue(std::u16string_view name) const;
    // Each returns whether the key changed.
    bool SetValue(std::u16string_view name, RegistryValue value);
    bool RemoveValue(std::u16string_view name);

    Comments& SectionComments() { return sectionComments_; }
    const Comments& SectionComments() const { return sectionComments_; }
    void AddValueComments(std::u16string_view name, const Comments& lines);
    // The comments of the value `name`; null when it has none.
    const Comments* ValueComments(std::u16string_view name) const;

    RegistryKey* FindSubkey(std::u16string_view name) const;
    // The key at `path` below this one; null when a part is missing.
    RegistryKey* Find(const std::vector<std::u16string>& path);
    // The subkey of that name, created when missing; `created` tells which.
    RegistryKey& CreateSubkey(std::u16string_view name, bool& created);
    bool RemoveSubkey(std::u16string_view name);
    // Removes every value and subkey (and their comments).
    bool Clear();

    // A deep copy of the names, values, subkeys and comments, without handle records.
    std::unique_ptr<RegistryKey> Clone() const;

    // The key's record, made on first use.
    const std::shared_ptr<RegistryKeyState>& State();
    // Moves the records of `from` and its subkeys to the keys at the same paths in `to`, a tree
    // that has no records yet. Records whose path `to` lacks stay behind and read as deleted
    // once `from` is destroyed.
    static void TransferStates(RegistryKey& from, RegistryKey& to);

private:
    Values values_;
    Subkeys subkeys_;
    Comments sectionComments_;
    std::map<std::u16string, Comments, RegistryNameLess> valueComments_;
    std::shared_ptr<RegistryKeyState> state_;
};

}  // namespace platform
