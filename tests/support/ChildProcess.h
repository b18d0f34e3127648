#pragma once
// Runs a program as a child of the test and waits for it: its exit code and what it wrote to
// stdout and stderr (kept in files, so that a talkative child never blocks).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended it; 0 when it exited
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in the test's environment, changed by `environment`: each
// name set to its value, or removed for nullopt. `started`, when given, learns the child's
// process id once it runs (to signal it); the id stays the child's until RunChild returns.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::optional<std::string>>& environment = {},
                     const std::function<void(int)>& started = {});

}  // namespace testsupport
