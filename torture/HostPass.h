#pragma once
// One pass of the sync: the stand-in host program run as a child, in the scenario's own
// settings, time zone, Documents and temporary folders, against the fake of the scenario; what
// it reported, read from its output. A pass that runs past its limit is killed and marked hung.

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace torture {

struct PassReport {
    int exitCode = -1;
    int signal = 0;  // the signal that ended it; 0 when it exited
    bool hung = false;
    std::string out;
    std::string err;
    bool summarized = false;  // it printed its summary line
    int downloads = 0;
    int uploads = 0;
    int deletions = 0;
    std::set<std::string> conflicts;    // paths reported as changed on both sides
    std::set<std::string> kept;         // files reported kept here as their folder went
    std::set<std::string> keptFolders;  // folders reported kept here as the server lists none
    std::vector<std::string> failures;  // its "FAILED" lines
    std::vector<std::string> waiting;   // files it holds back (which record their upload
                                        // made is unsure), as it reports them
    // Of those, the paths of the files it holds back until the user keeps either them or the
    // record their upload made, filed elsewhere, which holds other bytes now.
    std::set<std::string> toChoose;
    std::vector<std::string> transfers;  // its lines of downloads, uploads and deletions
    bool heldBack = false;               // it held back a mass deletion here
};

class HostPass {
public:
    // `folder` holds the settings, Documents and temporary folders; `environment` adds to the
    // program's environment.
    HostPass(std::string program, std::string folder, std::string destination,
             std::string serviceUrl, std::map<std::string, std::optional<std::string>> environment);

    // Runs one pass, with `environment` added to the program's; `pid` holds the child's
    // process id while it runs (0 otherwise). Without `allowMassDelete` the program holds back
    // a mass deletion here, as it does for a user who did not allow one.
    PassReport Run(std::atomic<int>& pid, std::chrono::seconds limit,
                   const std::map<std::string, std::optional<std::string>>& environment = {},
                   bool allowMassDelete = true) const;

private:
    std::string program_;
    std::string folder_;
    std::string destination_;
    std::string serviceUrl_;
    std::map<std::string, std::optional<std::string>> environment_;
};

// Reads the report lines of a pass's output into `report`.
void ReadReport(const std::string& out, PassReport& report);

}  // namespace torture
