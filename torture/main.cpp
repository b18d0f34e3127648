/*
 * Parses the arguments after the program name, prints usage and exits with 2 on a parse error or 0
 * for help, then returns the status of the torture run.
 */
#include <iostream>

#include "torture/TortureRun.h"

int main(int argc, char** argv) {
    std::string error;
    std::optional<torture::TortureOptions> options =
        torture::ParseTortureOptions(argc - 1, argv + 1, error);
    if (!options) {
        std::cerr << "kivo-torture: " << error << '\n' << torture::TortureUsage();
        return 2;
    }
    if (options->help) {
        std::cout << torture::TortureUsage();
        return 0;
    }
    // With no program given, the run falls back to LS_HOST_PROGRAM.
    if (options->program.empty()) {
        options->program = LS_HOST_PROGRAM;
    }
    return torture::RunTorture(*options, std::cout);
}
