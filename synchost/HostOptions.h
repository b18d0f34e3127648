#pragma once
// The stand-in host's command line:
//   kivo-sync-host [--service-url URL] [--password-file FILE] [--location TARGET]
//                  [--allow-mass-delete] DEST

#include <optional>
#include <string>
#include <vector>

namespace synchost {

struct HostOptions {
    std::string serviceUrl;  // empty: the program serves its own seeded fake ServiceAPI
    // The file whose first line is the service URL's password; empty: none.
    std::string passwordFile;
    // The arguments that hold a --service-url value (their indexes), which the program blanks
    // the password of once it has read them.
    std::vector<int> serviceUrlArguments;
    std::string target = "classification=top";
    std::string destination;
    bool help = false;
    // Sends a local deletion of most of the held documents, which a run holds back otherwise.
    bool allowMassDelete = false;
};

// The options of `arguments` (without the program's name); nullopt with `error` for a usage
// error. An option's value follows it ("--location X") or an "=" ("--location=X").
std::optional<HostOptions> ParseHostOptions(int count, const char* const* arguments,
                                            std::string& error);

// The usage text.
const char* HostUsage();

}  // namespace synchost
