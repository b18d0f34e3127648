#pragma once
// The program as a host with logging of its own: when "LS_HOST_LOG_DIR" names a folder, glog is
// started into it before the library loads (whose lines then go into the host's log, as they
// would in a host that logs with glog itself), and shut down after the library is unloaded.
// Nothing goes to standard error; a folder that cannot take the files gets none.

#include <optional>

namespace synchost {

class HostLogging {
public:
    static constexpr const char* kFolderVariable = "LS_HOST_LOG_DIR";

    // Started when the variable is set; nullopt otherwise.
    static std::optional<HostLogging> StartWhenAsked();

    HostLogging(HostLogging&& other) noexcept : started_(other.started_) { other.started_ = false; }
    HostLogging(const HostLogging&) = delete;
    HostLogging& operator=(const HostLogging&) = delete;
    HostLogging& operator=(HostLogging&&) = delete;
    ~HostLogging();

private:
    HostLogging() = default;
    bool started_ = false;
};

}  // namespace synchost
