/*
 * Runs the host on the arguments after the program name, using the standard streams.
 */
#include <iostream>

#include "host/program/HostProgram.h"

int main(int argc, char** argv) {
    return synchost::RunHost(argc - 1, argv + 1, std::cout, std::cerr);
}
