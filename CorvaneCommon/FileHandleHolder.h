#pragma once
// Owner of one runtime FILE stream; empty is null. Releasing (also on destruction) closes a
// held stream. Moving hands the stream over.

#include <cstdio>
#include <utility>

class FileHandleHolder {
public:
    explicit FileHandleHolder(std::FILE* file = nullptr) : file_(file) {}
    FileHandleHolder(const FileHandleHolder&) = delete;
    FileHandleHolder& operator=(const FileHandleHolder&) = delete;
    FileHandleHolder(FileHandleHolder&& other) noexcept
        : file_(std::exchange(other.file_, nullptr)) {}
    FileHandleHolder& operator=(FileHandleHolder&& other) noexcept {
        if (this != &other) {
            Release();
            file_ = std::exchange(other.file_, nullptr);
        }
        return *this;
    }
    ~FileHandleHolder() { Release(); }

    std::FILE* Get() const { return file_; }
    // Closes a held stream and empties the holder; nothing for an empty holder.
    void Release() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

private:
    std::FILE* file_;
};
