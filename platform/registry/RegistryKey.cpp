/*
 * Keeps one key's values, subkeys and comments in maps ordered by RegistryNameLess, so lookups,
 * duplicates and enumeration order ignore case while each name keeps the case it was stored with.
 * Handles reach a key only through its record: State makes it, TransferStates moves it into a copy
 * made by Clone or a reloaded tree, and the destructor nulls any record still attached.
 */
#include "platform/registry/RegistryKey.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace platform {

namespace {

// The code point at `i` of `text`, case-folded one character at a time (ICU's simple folding,
// so that a name keeps its length); `i` moves past it. Folded letters A to Z order as upper
// case, as names always have. A lone surrogate stands for itself.
UChar32 NextFolded(std::u16string_view text, std::size_t& i) {
    const char16_t unit = text[i++];
    if (unit < 0x80) {
        // ASCII is folded without ICU, lower case to upper, so it orders the same as the folded
        // path below.
        return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit;
    }
    UChar32 point = unit;
    // A valid surrogate pair becomes one code point; a lead without a trail is folded alone.
    if (U16_IS_LEAD(unit) && i < text.size() && U16_IS_TRAIL(text[i])) {
        point = U16_GET_SUPPLEMENTARY(unit, text[i++]);
    }
    const UChar32 folded = u_foldCase(point, U_FOLD_CASE_DEFAULT);
    return folded >= u'a' && folded <= u'z' ? folded - (u'a' - u'A') : folded;
}

}  // namespace

bool RegistryNameLess::operator()(std::u16string_view left, std::u16string_view right) const {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        // Identical ASCII units stay equal after folding, so ICU is skipped; any other pair, even
        // 'a' and 'A', goes through NextFolded.
        if (left[i] == right[j] && left[i] < 0x80) {  // the same ASCII character
            ++i;
            ++j;
            continue;
        }
        const UChar32 a = NextFolded(left, i);
        const UChar32 b = NextFolded(right, j);
        if (a != b) {
            return a < b;
        }
    }
    // Equal up to the shorter name: left is less only if it ran out first. For example, "ab"
    // against "ABC" stops at i = j = 2 and returns true, and equal names return false.
    return i == left.size() && j < right.size();
}

RegistryKey::~RegistryKey() {
    if (state_) {
        state_->key = nullptr;
    }
}

const RegistryValue* RegistryKey::FindValue(std::u16string_view name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

bool RegistryKey::SetValue(std::u16string_view name, RegistryValue value) {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        values_.emplace(std::u16string(name), std::move(value));
        return true;
    }
    // An equal value leaves the map untouched and reports no change, so the caller can skip
    // writing the file.
    if (found->second == value) {
        return false;
    }
    found->second = std::move(value);
    return true;
}

bool RegistryKey::RemoveValue(std::u16string_view name) {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        return false;
    }
    values_.erase(found);
    // Comments go with their value, so a later value of that name starts without them.
    if (const auto comments = valueComments_.find(name); comments != valueComments_.end()) {
        valueComments_.erase(comments);
    }
    return true;
}

void RegistryKey::AddValueComments(std::u16string_view name, const Comments& lines) {
    if (lines.empty()) {
        return;
    }
    auto found = valueComments_.find(name);
    if (found == valueComments_.end()) {
        found = valueComments_.emplace(std::u16string(name), Comments()).first;
    }
    found->second.insert(found->second.end(), lines.begin(), lines.end());
}

const RegistryKey::Comments* RegistryKey::ValueComments(std::u16string_view name) const {
    const auto found = valueComments_.find(name);
    return found == valueComments_.end() ? nullptr : &found->second;
}

RegistryKey* RegistryKey::FindSubkey(std::u16string_view name) const {
    const auto found = subkeys_.find(name);
    return found == subkeys_.end() ? nullptr : found->second.get();
}

RegistryKey* RegistryKey::Find(const std::vector<std::u16string>& path) {
    RegistryKey* key = this;
    for (auto part = path.begin(); key != nullptr && part != path.end(); ++part) {
        key = key->FindSubkey(*part);
    }
    return key;
}

RegistryKey& RegistryKey::CreateSubkey(std::u16string_view name, bool& created) {
    auto found = subkeys_.find(name);
    created = found == subkeys_.end();
    if (created) {
        found = subkeys_.emplace(std::u16string(name), std::make_unique<RegistryKey>()).first;
    }
    return *found->second;
}

bool RegistryKey::RemoveSubkey(std::u16string_view name) {
    const auto found = subkeys_.find(name);
    if (found == subkeys_.end()) {
        return false;
    }
    subkeys_.erase(found);
    return true;
}

bool RegistryKey::Clear() {
    // `changed` looks only at values and subkeys; the key's own section comments are kept.
    const bool changed = !values_.empty() || !subkeys_.empty();
    values_.clear();
    subkeys_.clear();
    valueComments_.clear();
    return changed;
}

std::unique_ptr<RegistryKey> RegistryKey::Clone() const {
    auto copy = std::make_unique<RegistryKey>();
    // state_ is not copied, so the copy has no records, which TransferStates needs of its target.
    copy->values_ = values_;
    copy->sectionComments_ = sectionComments_;
    copy->valueComments_ = valueComments_;
    for (const auto& [name, subkey] : subkeys_) {
        copy->subkeys_.emplace(name, subkey->Clone());
    }
    return copy;
}

const std::shared_ptr<RegistryKeyState>& RegistryKey::State() {
    if (!state_) {
        state_ = std::make_shared<RegistryKeyState>(RegistryKeyState{this});
    }
    return state_;
}

void RegistryKey::TransferStates(RegistryKey& from, RegistryKey& to) {
    if (from.state_) {
        // Moving leaves from.state_ null, so the old key's destructor leaves alone the record that
        // now names `to`.
        to.state_ = std::move(from.state_);
        to.state_->key = &to;
    }
    for (const auto& [name, subkey] : from.subkeys_) {
        // Subkeys match by name without regard to case. A subkey of `from` with no match keeps its
        // records, which its destructor marks deleted.
        if (RegistryKey* match = to.FindSubkey(name)) {
            TransferStates(*subkey, *match);
        }
    }
}

}  // namespace platform
