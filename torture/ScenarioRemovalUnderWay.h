#pragma once
// A folder here removed while a pass runs, as `rm -rf` removes it: its files unlinked one by
// one, each folder removed after what it holds, the folder itself last (the destination too).
// Each file is moved out to a folder aside rather than unlinked, so that all of it goes back
// where it was once the pass is over.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace torture {

class ScenarioRemovalUnderWay {
public:
    // `aside`: a folder outside the destination (made when needed) for the files removed.
    ScenarioRemovalUnderWay(std::string destination, std::string aside)
        : destination_(std::move(destination)), aside_(std::move(aside)) {}

    // Begins removing the folder at `path` (relative to the destination; "" the destination
    // itself): what it holds now, in the order `rm -rf` removes it (names sorted; with
    // `programFilesLast` the program's own files of the top folder after the rest, else first).
    // False when one is under way.
    bool Begin(const std::string& path, bool programFilesLast);
    bool Begun() const { return begun_; }

    // Removes the next `count` entries (a file, or a folder once what it held is gone).
    void Step(std::size_t count);

    struct Outcome {
        std::string path;
        // What stood in the removed folders once the removal was done: names the program
        // placed there meanwhile (relative to the destination).
        std::vector<std::string> placed;
    };
    // Ends the removal (what is left goes, as `rm -rf` goes on after the pass), then puts every
    // file back where it was, over what the program placed at its name. Nullopt when none began.
    std::optional<Outcome> PutBack();

private:
    struct Entry {
        std::string path;  // relative to the destination
        bool folder = false;
    };
    void List(const std::string& path);

    std::string destination_;
    std::string aside_;
    std::string path_;
    bool begun_ = false;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

}  // namespace torture
