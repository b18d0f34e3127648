#pragma once
// The stand-in host program: sets up a run (the system folder, the service, the destination's
// state, the library and the filter), runs it and checks that the filter and the library let
// go of everything at the end.

#include <functional>
#include <ostream>

namespace synchost {

// Exit codes of a run.
enum ExitCode : int { kDone = 0, kItemsFailed = 1, kSetupFailed = 2 };

// The whole program over `arguments` (without the program's name); lines go to `out`, usage
// and set-up errors to `err`. The password of a service URL among `arguments` is blanked in
// them once read.
int RunHost(int count, char* const* arguments, std::ostream& out, std::ostream& err);
// The same, calling `afterStateRead` once the destination's state is read, before the library
// loads: a seam for tests of what a run meets at its start.
int RunHost(int count, char* const* arguments, std::ostream& out, std::ostream& err,
            const std::function<void()>& afterStateRead);

}  // namespace synchost
