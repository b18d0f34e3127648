#pragma once
// _com_ptr_t<I>: a counted pointer to interface I, as the type-library import gives.
//
// - From an I*: adds a reference (or takes one over with Attach / addRef false).
// - From a pointer or _com_ptr_t of another interface: QueryInterface for I; an object that
//   does not support I (E_NOINTERFACE) gives null, any other failure throws _com_error.
// - operator-> and operator* throw _com_error(E_POINTER) when null.
// - operator& releases the held pointer and returns the address for an out argument.
//
// LS_SMARTPTR_TYPEDEF(ILSExample) declares ILSExamplePtr = _com_ptr_t<ILSExample>.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/com/ComError.h"
#include "platform/com/Unknown.h"

template <class I>
class _com_ptr_t {
public:
    using Interface = I;

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    _com_ptr_t(I* p) noexcept : p_(p) { AddRefHeld(); }
    // Takes over the caller's reference when `addRef` is false.
    _com_ptr_t(I* p, bool addRef) noexcept : p_(p) {
        if (addRef) {
            AddRefHeld();
        }
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : p_(other.p_) { AddRefHeld(); }
    _com_ptr_t(_com_ptr_t&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class Q>
    requires(!std::is_same_v<Q, I>) _com_ptr_t(const _com_ptr_t<Q>& other) {
        From(other.GetInterfacePtr());
    }
    // A pointer that does not convert to I* (another interface) goes through QueryInterface.
    template <class Q>
    requires(!std::is_convertible_v<Q*, I*> && std::is_base_of_v<IUnknown, Q>)
        _com_ptr_t(Q* other) {
        From(other);
    }
    ~_com_ptr_t() { Release(); }

    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept {
        _com_ptr_t(other).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
        _com_ptr_t(std::move(other)).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(I* p) noexcept {
        _com_ptr_t(p).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }
    template <class Q>
    requires(!std::is_same_v<Q, I>) _com_ptr_t& operator=(const _com_ptr_t<Q>& other) {
        _com_ptr_t(other).Swap(*this);
        return *this;
    }

    // Replaces the held pointer by `p`, taking over the caller's reference (or adding one).
    void Attach(I* p, bool addRef = false) noexcept { _com_ptr_t(p, addRef).Swap(*this); }
    // Gives up the held pointer with its reference, leaving this null.
    I* Detach() noexcept { return std::exchange(p_, nullptr); }
    // Releases the held pointer (when any) and leaves this null.
    void Release() noexcept {
        if (I* p = std::exchange(p_, nullptr)) {
            p->Release();
        }
    }
    void Swap(_com_ptr_t& other) noexcept { std::swap(p_, other.p_); }

    I* GetInterfacePtr() const noexcept { return p_; }
    operator I*() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator!() const noexcept { return p_ == nullptr; }

    I* operator->() const {
        if (p_ == nullptr) {
            _com_issue_error(E_POINTER);
        }
        return p_;
    }
    I& operator*() const { return *operator->(); }
    // Releases the held pointer; the address receives a new one with its reference.
    I** operator&() noexcept {
        Release();
        return &p_;
    }

    static const IID& GetIID() noexcept { return uuidof<I>(); }

    bool operator==(const _com_ptr_t& other) const noexcept { return p_ == other.p_; }
    bool operator==(I* p) const noexcept { return p_ == p; }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

private:
    void AddRefHeld() noexcept {
        if (p_ != nullptr) {
            p_->AddRef();
        }
    }
    // Holds `other` as I: converted when it is one, else queried.
    template <class Q>
    void From(Q* other) {
        if constexpr (std::is_convertible_v<Q*, I*>) {
            p_ = other;
            AddRefHeld();
        } else {
            QueryFrom(other);
        }
    }
    void QueryFrom(IUnknown* other) {
        if (other == nullptr) {
            return;
        }
        void* found = nullptr;
        const HRESULT hr = other->QueryInterface(uuidof<I>(), &found);
        if (FAILED(hr)) {
            if (hr != E_NOINTERFACE) {
                _com_issue_error(hr);
            }
            return;
        }
        p_ = static_cast<I*>(found);
    }

    I* p_ = nullptr;
};

#define LS_SMARTPTR_TYPEDEF(Interface) using Interface##Ptr = _com_ptr_t<Interface>

LS_SMARTPTR_TYPEDEF(IUnknown);
LS_SMARTPTR_TYPEDEF(IDispatch);
LS_SMARTPTR_TYPEDEF(IErrorInfo);
LS_SMARTPTR_TYPEDEF(ICreateErrorInfo);
LS_SMARTPTR_TYPEDEF(ISupportErrorInfo);
