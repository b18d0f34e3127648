#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

extern char** environ;

namespace testsupport {
namespace {

// The test's environment with `changes` applied, as "NAME=value" texts.
// A child built with the sanitizers skips the leak check at its exit: the check stops every
// thread, and a transfer thread that is ending just then can crash it, failing a run that
// did nothing wrong. The child's own checks (the host's unload check) stay.
std::vector<std::string> ChildEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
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
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::optional<std::string>>& environment,
                     const std::function<void(int)>& started) {
    const TempDirectory outputs;
    const std::string outPath = outputs.File("out");
    const std::string errPath = outputs.File("err");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = ChildEnvironment(environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argvPointers.data(),
                                  envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildResult result;
    if (error != 0) {
        result.err = "cannot run " + program;
        return result;
    }
    if (started) {
        started(child);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = FileBytes(outPath);
    result.err = FileBytes(errPath);
    return result;
}

}  // namespace testsupport
