#pragma once
// A failure with an HRESULT and a reason worth showing (an ANSI message).

#include <exception>
#include <string>

#include "platform/WinTypes.h"

class hresult_exception : public std::exception {
public:
    hresult_exception(HRESULT hr, const char* message);
    hresult_exception(const hresult_exception& other) = default;

    const char* what() const noexcept override { return message_.c_str(); }
    HRESULT hr() const noexcept { return hr_; }

private:
    std::string message_;
    HRESULT hr_;
};
