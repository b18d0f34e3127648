#pragma once
// Small helpers of the framework's tests around host calls: the writes a property map saw, a
// BSTR out value, and a COM error information object with a description.

#include <optional>
#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "tests/support/ScriptedFilterTest.h"

namespace testsupport {

// The writes ("put_...") among the map's calls, in order.
inline std::vector<std::string> Writes(const HostMap& map) {
    std::vector<std::string> writes;
    for (const std::string& call : map->Calls()) {
        if (call.starts_with("put_")) {
            writes.push_back(call);
        }
    }
    return writes;
}

// A BSTR out value that frees what it was handed; null reads as nullopt.
struct BstrOut {
    BstrOut() = default;
    BstrOut(const BstrOut&) = delete;
    BstrOut& operator=(const BstrOut&) = delete;
    ~BstrOut() { SysFreeString(value); }
    std::optional<std::u16string> Text() const {
        return value == nullptr ? std::nullopt : std::optional<std::u16string>(value);
    }
    BSTR value = nullptr;
};

// A new error information object with `description`, one reference for the caller.
inline IErrorInfo* ErrorInfoWith(const char16_t* description) {
    ICreateErrorInfoPtr created;
    CreateErrorInfo(&created);
    created->SetDescription(const_cast<char16_t*>(description));
    IErrorInfoPtr info(created);
    return info.Detach();
}

}  // namespace testsupport
