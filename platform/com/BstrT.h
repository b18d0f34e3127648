#pragma once
// _bstr_t: a reference-counted holder of one BSTR. A default-constructed _bstr_t is null,
// which is distinct from an empty one; both have length 0.

#include <string>
#include <string_view>

#include "platform/com/Bstr.h"

class _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& other) noexcept;
    _bstr_t(_bstr_t&& other) noexcept;
    _bstr_t(const char* text);
    _bstr_t(const char16_t* text);
    // Takes `text` over when `copy` is false, else holds a copy of it.
    _bstr_t(BSTR text, bool copy);
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& other) noexcept;
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    _bstr_t& operator=(const char* text);
    _bstr_t& operator=(const char16_t* text);

    _bstr_t& operator+=(const _bstr_t& other);
    _bstr_t operator+(const _bstr_t& other) const;

    // The held text; null for a null _bstr_t.
    operator const char16_t*() const noexcept { return GetBSTR(); }
    operator char16_t*() const noexcept { return GetBSTR(); }
    // The text in the ANSI code page, kept with the holder; null for a null _bstr_t.
    operator const char*() const;

    bool operator!() const noexcept { return GetBSTR() == nullptr; }
    bool operator==(const _bstr_t& other) const noexcept { return Compare(other) == 0; }
    bool operator!=(const _bstr_t& other) const noexcept { return Compare(other) != 0; }
    bool operator<(const _bstr_t& other) const noexcept { return Compare(other) < 0; }

    BSTR GetBSTR() const noexcept { return data_ == nullptr ? nullptr : data_->text; }
    // A new copy of the text for the caller, or the held BSTR itself when `copy` is false.
    BSTR copy(bool copy = true) const;
    unsigned int length() const noexcept { return SysStringLen(GetBSTR()); }
    // Releases the held text and returns the address where a callee may write a new BSTR.
    BSTR* GetAddress();
    void Attach(BSTR text);
    BSTR Detach();
    void Assign(BSTR text);

private:
    struct Data {
        BSTR text = nullptr;
        long refs = 1;
        std::string narrow;
        bool narrowMade = false;
    };
    explicit _bstr_t(Data* data) noexcept : data_(data) {}
    static Data* MakeData(BSTR text);
    int Compare(const _bstr_t& other) const noexcept;
    void Release() noexcept;
    void MakeUnique();

    Data* data_ = nullptr;
};

namespace platform {

// The whole text held, embedded NULs included; empty for a null _bstr_t.
inline std::u16string_view View(const _bstr_t& text) noexcept {
    const BSTR held = text.GetBSTR();
    return held == nullptr ? std::u16string_view() : std::u16string_view(held, text.length());
}

}  // namespace platform
