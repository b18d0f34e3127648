#pragma once
// Owns one open registry key handle and closes it when replaced or destroyed.

#include <utility>

#include "platform/registry/Registry.h"

class RegKeyHolder {
public:
    RegKeyHolder() = default;
    explicit RegKeyHolder(HKEY key) : key_(key) {}
    RegKeyHolder(const RegKeyHolder&) = delete;
    RegKeyHolder& operator=(const RegKeyHolder&) = delete;
    ~RegKeyHolder() { Reset(); }

    HKEY Get() const { return key_; }
    // Closes the held key and holds `key` instead.
    void Reset(HKEY key = nullptr) {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
        key_ = key;
    }

private:
    HKEY key_ = nullptr;
};
