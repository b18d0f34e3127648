/*
 * Builds and throws _com_error values for failed COM calls. The constructor looks the HRESULT up
 * in a fixed table of system texts. Only when the code is missing from the table does it format a
 * fallback into formatted_, so ErrorMessage later returns either the table's static text or that
 * buffer. The error holds one reference on its IErrorInfo, which copies add to, the destructor
 * drops, and Description, Source and GUID read through. _com_issue_errorex takes the thread's
 * error information with GetErrorInfo only when the object's ISupportErrorInfo answers S_OK for
 * the failed interface.
 */
#include "platform/com/ComError.h"

#include <cstdio>
#include <utility>

namespace {

struct SystemText {
    HRESULT hr;
    const char16_t* text;
};

// The system's message texts of the codes that the program meets.
constexpr SystemText systemTexts[] = {
    {S_OK, u"The operation completed successfully."},
    {S_FALSE, u"Incorrect function."},
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_PENDING, u"The data necessary to complete this operation is not yet available."},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_HANDLE, u"The handle is invalid."},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, u"The parameter is incorrect."},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"The system cannot find the path specified."},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY),
     u"Not enough memory resources are available to process this command."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_DATA), u"The data is invalid."},
    {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"The request is not supported."},
    {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), u"The file exists."},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
     u"The data area passed to a system call is too small."},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS),
     u"Cannot create a file when that file already exists."},
    {HRESULT_FROM_WIN32(ERROR_CANCELLED), u"The operation was canceled by the user."},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {DISP_E_MEMBERNOTFOUND, u"Member not found."},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found."},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_UNKNOWNNAME, u"Unknown name."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADINDEX, u"Invalid index."},
    {DISP_E_ARRAYISLOCKED, u"Memory is locked."},
    {TYPE_E_ELEMENTNOTFOUND, u"Element not found."},
};

// Linear search where the first entry with an equal code wins. Null when none matches, which is
// what tells the constructor to format a text.
const char16_t* FindSystemText(HRESULT hr) {
    for (const SystemText& entry : systemTexts) {
        if (entry.hr == hr) {
            return entry.text;
        }
    }
    return nullptr;
}

// ASCII text into UTF-16 (the formatted messages hold nothing else).
void Widen(const char* text, char16_t* out) {
    // Copies each byte, the NUL included, as one code unit. The cast through unsigned char keeps
    // bytes above 0x7F from sign-extending.
    while ((*out++ = static_cast<unsigned char>(*text++)) != 0) {
    }
}

}  // namespace

_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool addRef) noexcept : hr_(hr), info_(info) {
    if (info_ != nullptr && addRef) {
        info_->AddRef();
    }
    // Formats only codes without a table entry. For known codes formatted_ stays zeroed and
    // ErrorMessage never reads it.
    if (FindSystemText(hr_) == nullptr) {
        // Same element count as formatted_, so Widen cannot write past it; snprintf truncates
        // anything longer.
        char narrow[sizeof formatted_ / sizeof formatted_[0]];
        // 0x80040200 itself has WCode 0, so it takes the Unknown error branch.
        if (WCode() != 0) {
            std::snprintf(narrow, sizeof narrow, "IDispatch error #%u", unsigned{WCode()});
        } else {
            std::snprintf(narrow, sizeof narrow, "Unknown error 0x%08X", HResultBits(hr_));
        }
        Widen(narrow, formatted_);
    }
}

// Delegates with addRef true so the copy holds its own reference, and reruns the formatting, which
// gives the same text.
_com_error::_com_error(const _com_error& other) noexcept
    : _com_error(other.hr_, other.info_, true) {}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
    if (this != &other) {
        // Copy-and-swap: the copy adds a reference to other's info and the swaps move it here. The
        // copy's destructor then releases the info this object held before.
        _com_error copy(other);
        std::swap(hr_, copy.hr_);
        std::swap(info_, copy.info_);
        std::swap(formatted_, copy.formatted_);
    }
    return *this;
}

_com_error::~_com_error() {
    if (info_ != nullptr) {
        info_->Release();
    }
}

WORD _com_error::WCode() const noexcept {
    const std::uint32_t bits = HResultBits(hr_);
    // Example: 0x80040205 gives 5 and 0x8004FFFF gives 0xFDFF. Anything outside the range, success
    // codes included, gives 0.
    return bits >= 0x80040200u && bits <= 0x8004FFFFu ? static_cast<WORD>(bits - 0x80040200u)
                                                      : WORD{0};
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
    if (info_ != nullptr) {
        info_->AddRef();
    }
    return info_;
}

namespace {

// Reads one text of the error information through `getter`; null when it has none.
_bstr_t ReadText(IErrorInfo* info, HRESULT (IErrorInfo::*getter)(BSTR*)) {
    BSTR text = nullptr;
    // No info or a failing getter yields an empty _bstr_t. The getter's new BSTR is wrapped with
    // false because the getter has already handed it over.
    if (info == nullptr || FAILED((info->*getter)(&text))) {
        return _bstr_t();
    }
    return _bstr_t(text, false);
}

}  // namespace

_bstr_t _com_error::Description() const {
    return ReadText(info_, &IErrorInfo::GetDescription);
}

_bstr_t _com_error::Source() const {
    return ReadText(info_, &IErrorInfo::GetSource);
}

::GUID _com_error::GUID() const noexcept {
    ::GUID guid = GUID_NULL;
    // A failing GetGUID may have written into guid, so the result is reset. Without info the value
    // stays GUID_NULL.
    if (info_ != nullptr && FAILED(info_->GetGUID(&guid))) {
        guid = GUID_NULL;
    }
    return guid;
}

const char16_t* _com_error::ErrorMessage() const noexcept {
    const char16_t* text = FindSystemText(hr_);
    return text != nullptr ? text : formatted_;
}

void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}

void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid) {
    // The thread's error info belongs to the failed call only when the object says that it
    // reports errors for this interface.
    IErrorInfo* info = nullptr;
    ISupportErrorInfo* support = nullptr;
    // The conditions short-circuit: a null object, a failed QueryInterface or a null result skip
    // the thread's slot and leave it untouched.
    if (object != nullptr &&
        SUCCEEDED(object->QueryInterface(uuidof<ISupportErrorInfo>(),
                                         reinterpret_cast<void**>(&support))) &&
        support != nullptr) {
        const bool supported = support->InterfaceSupportsErrorInfo(iid) == S_OK;
        // The ISupportErrorInfo reference from QueryInterface is dropped as soon as its answer is
        // read.
        support->Release();
        // GetErrorInfo clears the slot and hands over its reference. Any answer other than S_OK
        // means none was taken, so info is forced back to null.
        if (supported && GetErrorInfo(0, &info) != S_OK) {
            info = nullptr;
        }
    }
    // The default addRef false makes the error take over the reference from GetErrorInfo.
    throw _com_error(hr, info);
}
