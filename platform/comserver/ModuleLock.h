#pragma once
// Holds one lock of a COM module (its lock count) for its own life: an object of the module
// keeps the module loaded while it lives.

namespace platform {

class ComModule;

class ModuleLock {
public:
    explicit ModuleLock(ComModule& module);
    ~ModuleLock();
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

private:
    ComModule& module_;
};

}  // namespace platform
