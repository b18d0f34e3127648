#pragma once
// Runs a program as a child of the test: to its end (RunChild), or started so that the test
// can act while it runs and signal it (StartedChild). What the child writes to stdout and
// stderr is kept in files, so that a talkative child never blocks.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDirectory.h"

namespace testsupport {

struct ChildResult {
    int exitCode = -1;        // -1 when the child did not exit normally
    int signal = 0;           // the signal that ended it; 0 when it exited
    bool coreDumped = false;  // that signal left a core file
    std::string out;
    std::string err;
};

using ChildEnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A running child. One not waited for is killed and waited for at the end of its scope.
class StartedChild {
public:
    // Starts `program` with `arguments` in the test's environment, changed by `environment`:
    // each name set to its value, or removed for nullopt.
    StartedChild(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildEnvironmentChanges& environment = {});
    ~StartedChild();
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // Sends `signal` to the child (while it has not been waited for).
    void Signal(int signal) const;
    // The child's process id; -1 when it did not start or was waited for.
    pid_t Pid() const { return child_; }
    // Waits for the child to end: its exit code and outputs.
    ChildResult Wait();

private:
    TempDirectory outputs_;
    pid_t child_ = -1;
    std::string error_;  // why it could not start
};

// Runs `program` to its end, as StartedChild starts it.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildEnvironmentChanges& environment = {});

}  // namespace testsupport
