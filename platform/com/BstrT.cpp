/*
 * Implements _bstr_t as a pointer to a shared Data block that holds the BSTR, a reference count
 * and a cached UTF-8 copy. Copies share the block and change the count atomically, and the last
 * Release frees both the BSTR and the block. Members that change the text first release or replace
 * the block; Detach calls MakeUnique first, so only a private copy is handed away.
 */
#include "platform/com/BstrT.h"

#include <atomic>
#include <new>
#include <string_view>
#include <utility>

#include "platform/text/CodePage.h"

namespace {

BSTR AllocOrThrow(const char16_t* text, std::size_t length) {
    BSTR copy = SysAllocStringLen(text, static_cast<UINT>(length));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    return copy;
}

// atomic_ref makes the plain long field in Data count atomically without changing its type.
std::atomic_ref<long> Counter(long& refs) {
    return std::atomic_ref<long>(refs);
}

}  // namespace

_bstr_t::Data* _bstr_t::MakeData(BSTR text) {
    auto* data = new Data;
    data->text = text;
    return data;
}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : data_(other.data_) {
    if (data_ != nullptr) {
        Counter(data_->refs).fetch_add(1);
    }
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}

_bstr_t::_bstr_t(const char* text) {
    if (text != nullptr) {
        const std::u16string wide = platform::Utf8ToUtf16(text);
        data_ = MakeData(AllocOrThrow(wide.data(), wide.size()));
    }
}

_bstr_t::_bstr_t(const char16_t* text) {
    if (text != nullptr) {
        data_ = MakeData(AllocOrThrow(text, platform::WideLength(text)));
    }
}

_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (!copy) {
        // Adoption accepts even a null BSTR, giving a block whose text is null, and that holder
        // still reads as a null _bstr_t.
        data_ = MakeData(text);
    } else if (text != nullptr) {
        data_ = MakeData(AllocOrThrow(text, SysStringLen(text)));
    }
}

_bstr_t::~_bstr_t() {
    Release();
}

void _bstr_t::Release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
    if (data_ != nullptr && Counter(data_->refs).fetch_sub(1) == 1) {
        SysFreeString(data_->text);
        delete data_;
    }
    data_ = nullptr;
}

// Copy-and-swap: the old block ends up in `copy` and is released when that goes out of scope.
// Sharing the same block already needs no work.
_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
    if (data_ != other.data_) {
        _bstr_t copy(other);
        std::swap(data_, copy.data_);
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(const char* text) {
    return *this = _bstr_t(text);
}

_bstr_t& _bstr_t::operator=(const char16_t* text) {
    return *this = _bstr_t(text);
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
    return *this = *this + other;
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
    // Null plus null stays null; otherwise a null side counts as empty, so null plus "" is an
    // empty, non-null string.
    if (!*this && !other) {
        return _bstr_t();
    }
    std::u16string joined(GetBSTR() == nullptr ? u"" : std::u16string_view(GetBSTR(), length()));
    if (other.GetBSTR() != nullptr) {
        joined.append(other.GetBSTR(), other.length());
    }
    return _bstr_t(MakeData(AllocOrThrow(joined.data(), joined.size())));
}

_bstr_t::operator const char*() const {
    if (data_ == nullptr || data_->text == nullptr) {
        return nullptr;
    }
    // Converted once per shared block and kept there, so every copy returns the same buffer while
    // the block lives.
    if (!data_->narrowMade) {
        data_->narrow = platform::Utf16ToUtf8(std::u16string_view(data_->text, length()));
        data_->narrowMade = true;
    }
    return data_->narrow.c_str();
}

BSTR _bstr_t::copy(bool copy) const {
    if (!copy || GetBSTR() == nullptr) {
        return GetBSTR();
    }
    return AllocOrThrow(GetBSTR(), length());
}

BSTR* _bstr_t::GetAddress() {
    Release();
    // A block with null text stays in place, so whatever the callee writes there is owned and
    // later freed by this holder.
    data_ = MakeData(nullptr);
    return &data_->text;
}

void _bstr_t::Attach(BSTR text) {
    Release();
    data_ = MakeData(text);
}

BSTR _bstr_t::Detach() {
    if (data_ == nullptr) {
        return nullptr;
    }
    // Other holders of the shared block keep their text, while this holder keeps a block whose
    // text is now null.
    MakeUnique();
    return data_ == nullptr ? nullptr : std::exchange(data_->text, nullptr);
}

void _bstr_t::Assign(BSTR text) {
    *this = _bstr_t(text, true);
}

void _bstr_t::MakeUnique() {
    if (data_ != nullptr && Counter(data_->refs).load() > 1) {
        *this = _bstr_t(GetBSTR(), true);
    }
}

int _bstr_t::Compare(const _bstr_t& other) const noexcept {
    const std::u16string_view a(GetBSTR() == nullptr ? u"" : GetBSTR(), length());
    const std::u16string_view b(other.GetBSTR() == nullptr ? u"" : other.GetBSTR(), other.length());
    // Null equals null and sorts below any non-null text, an empty one included: null against ""
    // gives 0 - 1 = -1. Otherwise the texts compare code unit by code unit.
    if (GetBSTR() == nullptr || other.GetBSTR() == nullptr) {
        // Null sorts before everything but null.
        return (GetBSTR() != nullptr) - (other.GetBSTR() != nullptr);
    }
    return a.compare(b);
}
