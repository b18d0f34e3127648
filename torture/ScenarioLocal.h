#pragma once
// The scenario's side of the destination folder: files added (some into a new folder),
// edited, deleted and renamed here, each kept in the ledger.

#include <map>
#include <set>
#include <string>

#include "fakeservice/FakeServiceModel.h"
#include "torture/HeldTree.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioLedger.h"
#include "torture/ScenarioRandom.h"

namespace torture {

// The files in `destination` (path -> bytes): neither the host's own nor symbolic links.
std::map<std::string, std::string> FilesHere(const std::string& destination);

class ScenarioLocal {
public:
    ScenarioLocal(std::string destination, KindSet kinds)
        : destination_(std::move(destination)), kinds_(kinds) {}

    // Makes a change of `kind` (a Local* kind) in the destination, keeping clear of the held
    // items and folders whose records `avoid` holds; `model` tells whether a deleted copy's
    // record was still filed in its folder. False when there is nothing to change.
    bool Change(Kind kind, const HeldTree& held, const fakeservice::FakeModel& model,
                ScenarioRandom& random, ScenarioLedger& ledger,
                const std::set<std::int64_t>& avoid);

    // Edits the file at `path` (relative to the destination): new bytes, after its own half the
    // time.
    void Edit(const std::string& path, ScenarioRandom& random, ScenarioLedger& ledger);

    // Deletes the file at `path` (relative to the destination).
    void Delete(const std::string& path, const HeldTree& held, const fakeservice::FakeModel& model,
                ScenarioLedger& ledger);

    const std::string& Destination() const { return destination_; }

private:
    std::string Absolute(const std::string& path) const;
    // A name not in use in `folder` for a new file.
    std::string FreeName(const std::string& folder, ScenarioRandom& random) const;
    std::string Add(const std::string& folder, ScenarioRandom& random, ScenarioLedger& ledger);
    // Edits the file at `path` keeping its size, and puts its modification time back; false
    // when it is too small to take the edit.
    bool EditKeepingSizeAndTime(const std::string& path, ScenarioLedger& ledger);
    // The file at `path`, which held `bytes`, went from there; the ledger learns whether the
    // program may delete its record.
    void TakeAway(const std::string& path, const std::string& bytes, const HeldTree& held,
                  const fakeservice::FakeModel& model, ScenarioLedger& ledger);
    // True when the host's copy at `path` is of `record`'s latest update.
    static bool IsLatest(const HeldTree& held, const std::string& path,
                         const fakeservice::FakeRecord& record);

    std::string destination_;
    KindSet kinds_;
    int serial_ = 0;
};

}  // namespace torture
