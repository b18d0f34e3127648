#include <exception>
#include <iostream>

#include "synchost/HostProgram.h"

int main(int argc, char** argv) {
    try {
        return synchost::RunHost(argc - 1, argv + 1, std::cout, std::cerr);
    } catch (const std::exception& error) {
        // A local file system failure the run did not expect.
        std::cerr << "kivo-sync-host: stopped: " << error.what() << '\n';
        return synchost::kItemsFailed;
    }
}
