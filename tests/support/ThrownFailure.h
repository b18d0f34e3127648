#pragma once
// What `action` throws of the filter's failures: an hresult_exception (its HRESULT and its
// message) or a bare HRESULT (no message); S_OK without a message when it throws nothing.

#include <optional>
#include <string>

#include "CorvaneCommon/hresult_exception.h"
#include "platform/WinTypes.h"

namespace testsupport {

struct ThrownFailure {
    HRESULT hr = S_OK;
    std::optional<std::string> message{};  // set for an hresult_exception

    bool operator==(const ThrownFailure&) const = default;
};

template <class Action>
ThrownFailure ThrownFailureOf(Action&& action) {
    try {
        action();
    } catch (const hresult_exception& error) {
        return {error.hr(), error.what()};
    } catch (HRESULT hr) {
        return {hr, std::nullopt};
    }
    return {};
}

}  // namespace testsupport
