#include "platform/registry/RegistryKey.h"

#include <algorithm>

namespace platform {

namespace {

char16_t FoldCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

}  // namespace

bool RegistryNameLess::operator()(std::u16string_view left, std::u16string_view right) const {
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(),
        [](char16_t a, char16_t b) { return FoldCase(a) < FoldCase(b); });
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
    return true;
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
    const bool changed = !values_.empty() || !subkeys_.empty();
    values_.clear();
    subkeys_.clear();
    return changed;
}

std::unique_ptr<RegistryKey> RegistryKey::Clone() const {
    auto copy = std::make_unique<RegistryKey>();
    copy->values_ = values_;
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
        to.state_ = std::move(from.state_);
        to.state_->key = &to;
    }
    for (const auto& [name, subkey] : from.subkeys_) {
        if (RegistryKey* match = to.FindSubkey(name)) {
            TransferStates(*subkey, *match);
        }
    }
}

}  // namespace platform
