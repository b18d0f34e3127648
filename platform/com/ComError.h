#pragma once
// _com_error: a failed call on a COM object, thrown by value. It carries the HRESULT and,
// when the callee left one, its error information object. It does not derive from
// std::exception.
//
// ErrorMessage() is the system's text for the HRESULT. Known codes give the system message
// without the line break that ends the platform's message table entries (as the COM support
// library strips it); codes from the IDispatch range (WCode() not 0) give
// "IDispatch error #<wcode>"; every other code gives "Unknown error 0x%08X".

#include "platform/com/BstrT.h"
#include "platform/com/ErrorInfo.h"

class _com_error {
public:
    // Takes over the reference of `info` unless `addRef`, which adds one of its own.
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool addRef = false) noexcept;
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return hr_; }
    // The code of an HRESULT in the IDispatch range 0x80040200 to 0x8004FFFF (its offset
    // from 0x80040200), else 0.
    WORD WCode() const noexcept;
    // The error information object with a new reference for the caller, or null.
    IErrorInfo* ErrorInfo() const noexcept;
    // The texts of the error information; null when there is none or it has no such text.
    _bstr_t Description() const;
    _bstr_t Source() const;
    // The IID of the interface that failed; GUID_NULL without error information.
    ::GUID GUID() const noexcept;
    // The system's text for the HRESULT (see above); never null. Lives as long as the error.
    const char16_t* ErrorMessage() const noexcept;

private:
    HRESULT hr_;
    IErrorInfo* info_;
    // Holds the text of a code that has no table entry.
    char16_t formatted_[32] = {};
};

// Throws _com_error(hr) without error information.
[[noreturn]] void _com_issue_error(HRESULT hr);
// Throws _com_error(hr) with the calling thread's error information, if any, taken over from
// the thread (which is left without one). `object` and `iid` name the failed call; any
// error information set for the thread is taken as that call's, whether or not the object
// declares ISupportErrorInfo.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid);
