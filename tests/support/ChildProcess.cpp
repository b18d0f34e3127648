/*
 * Starts a program with posix_spawn, its stdout and stderr redirected to files in a temporary
 * directory the StartedChild owns, and collects the exit status and both outputs once waitpid
 * reports its end. The constructor builds argv and envp as null-terminated pointer arrays over
 * strings it keeps alive until posix_spawn returns. Wait reaps the child once and marks it gone,
 * so the destructor only kills and reaps a child that is still running.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

extern char** environ;

namespace testsupport {
namespace {

// The test's environment with `changes` applied, as "NAME=value" texts.
// A child built with the sanitizers skips the leak check at its exit: the check stops every
// thread, and a transfer thread that is ending just then can crash it, failing a run that
// did nothing wrong. The child's own checks (the host's unload check) stay.
std::vector<std::string> ChildEnvironment(const ChildEnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Every changed name drops its inherited entry; those with a value are added back below,
        // so nullopt removes the variable.
        if (changes.contains(name)) {
            continue;
        }
        entries.push_back(name == "ASAN_OPTIONS" ? text + ":detect_leaks=0" : text);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        // The pointers point into `texts`, which must outlive their use by posix_spawn.
        pointers.push_back(text.data());
    }
    // posix_spawn needs both arrays to end with a null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

StartedChild::StartedChild(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildEnvironmentChanges& environment) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = ChildEnvironment(environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputs_.File("out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, outputs_.File("err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn does not search PATH, so `program` must be a path; on failure error_ is what
    // Wait reports.
    if (posix_spawn(&child_, program.c_str(), &actions, nullptr, argvPointers.data(),
                    envpPointers.data()) != 0) {
        child_ = -1;
        error_ = "cannot run " + program;
    }
    posix_spawn_file_actions_destroy(&actions);
}

StartedChild::~StartedChild() {
    if (child_ > 0) {
        Signal(SIGKILL);
        Wait();
    }
}

void StartedChild::Signal(int signal) const {
    // Without this check a pid of -1 would make kill signal every process the test may signal.
    if (child_ > 0) {
        ::kill(child_, signal);
    }
}

ChildResult StartedChild::Wait() {
    ChildResult result;
    if (child_ <= 0) {
        result.err = error_;
        return result;
    }
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped so Signal and the destructor leave its pid alone.
    child_ = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
    result.out = FileBytes(outputs_.File("out"));
    result.err = FileBytes(outputs_.File("err"));
    return result;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildEnvironmentChanges& environment) {
    return StartedChild(program, arguments, environment).Wait();
}

}  // namespace testsupport
