#pragma once
// The scenario's side of the server: the starting repository (a tree of classifications and
// container records, documents with and without bytes, some larger, titles with non-ASCII and
// awkward characters, its dates from the seed) and the changes made there while the scenario
// runs (a document added, edited, retitled, moved, deleted; a container deleted; a record
// checked out by another user or checked in again; a record whose deletion the service
// refuses), each kept in the ledger.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"
#include "fakeservice/FakeServiceRequest.h"
#include "torture/ScenarioKinds.h"
#include "torture/ScenarioLedger.h"
#include "torture/ScenarioRandom.h"

namespace torture {

// The records of the synced tree (everything below the top classifications).
struct ServerTree {
    std::set<std::int64_t> classifications;
    std::vector<std::int64_t> containers;
    std::vector<std::int64_t> documents;  // the other records: with or without bytes
};

ServerTree TreeOf(const fakeservice::FakeModel& model);

class ScenarioServer {
public:
    explicit ScenarioServer(KindSet kinds) : kinds_(kinds) {}

    // Seeds `model` with the starting repository; with matters, `matters` chooses the
    // containers that are matters.
    void Seed(fakeservice::FakeModel& model, ScenarioRandom& random, ScenarioRandom& matters,
              ScenarioLedger& ledger);

    // Makes a change of `kind` (a Server* kind), keeping clear of the records in `avoid`
    // (documents and containers); false when there is nothing to change.
    bool Change(Kind kind, fakeservice::FakeModel& model, ScenarioRandom& random,
                ScenarioLedger& ledger, const std::set<std::int64_t>& avoid);

    // Between two pages of the record search `request`: removes, moves out, updates or adds a
    // record of the searched container, the first three of a record that an earlier page
    // listed; false when it is no such search.
    bool ShiftPage(const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel& model,
                   ScenarioRandom& random, ScenarioLedger& ledger);

    // Revises the document of record `uri`, or (`move`) files it in another container; false
    // when there is none to move it to.
    bool Revise(fakeservice::FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                std::int64_t uri, bool move);

    // Files the container `uri` of another container in none (out of the synced tree, as into
    // a place this user does not sync); returns the container it left, 0 when it was in none.
    std::int64_t MoveAway(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri);
    // Files record `uri` in `container`.
    void Move(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri,
              std::int64_t container);

    // Who files a document in AddDocumentBy: another user, this user from another client or
    // machine, or this user's old record (made long before the scenario) moved in from outside
    // the synced tree.
    enum class Maker { OtherUser, ThisUser, ThisUsersOld };
    // Files a new document of `maker` in `container`; its uri. Another user's and the old one
    // were revised since they were made (their second revision): a record a lost upload made
    // and someone revised looks so too, so only who made it and when tell them apart.
    std::int64_t AddDocumentBy(fakeservice::FakeModel& model, ScenarioRandom& random,
                               ScenarioLedger& ledger, std::int64_t container, Maker maker);

    // Closes the container `uri`: the database files no new record into a closed one, and a
    // container beside it becomes its last part, where new records go.
    void CloseWithPart(fakeservice::FakeModel& model, ScenarioRandom& random,
                       ScenarioLedger& ledger, std::int64_t uri);

    // Another user changes a property of record `uri` other than its title and document: a
    // revision without new bytes.
    void ChangeMetadata(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri);

    // Gives record `uri` a new title: a revision without new bytes.
    void Retitle(fakeservice::FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
                 std::int64_t uri);

    // Another user acts on record `uri` right after an upload whose reply is lost made it: with
    // ServiceTitles retitles it, with ReviseLost revises it, each now and then. Returns the kind
    // acted on; none when nothing was done.
    std::optional<Kind> ActOnLostRecord(fakeservice::FakeModel& model, ScenarioRandom& random,
                                        ScenarioLedger& ledger, std::int64_t uri);

    // Sets the step of the fake's clock for what comes next: now and then less than a second
    // (with the same-second kind), else a second.
    void StepClock(fakeservice::FakeModel& model, ScenarioRandom& random) const;

    // Makes record `uri` one whose deletion the service refuses, without a revision (one of
    // three, from `random`): finalized, checked out to the other user, or not this user's to
    // delete.
    void RefuseDeletion(fakeservice::FakeModel& model, ScenarioRandom& random,
                        ScenarioLedger& ledger, std::int64_t uri);

    // Another client restores an earlier version of record `uri`: a new revision holding
    // `bytes`, those of an earlier revision.
    void RestoreEarlier(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri,
                        const std::string& bytes);

    // Checks in every record checked out to the other user, who is done before the passes
    // that settle the scenario: a change here of such a record cannot go up before.
    void CheckInAll(fakeservice::FakeModel& model, ScenarioLedger& ledger);

private:
    std::int64_t AddDocument(fakeservice::FakeModel& model, ScenarioRandom& random,
                             ScenarioLedger& ledger, std::int64_t container,
                             Maker maker = Maker::OtherUser);
    std::int64_t AddContainer(fakeservice::FakeModel& model, ScenarioRandom& random,
                              ScenarioLedger& ledger, std::int64_t classification,
                              std::int64_t parent);
    void Delete(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri);
    void Edit(fakeservice::FakeModel& model, ScenarioRandom& random, ScenarioLedger& ledger,
              std::int64_t uri);
    // Another user's revision of record `uri` holding `bytes`.
    void TakeRevision(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri,
                      const std::string& bytes);
    void CheckOutOrIn(fakeservice::FakeModel& model, ScenarioLedger& ledger, std::int64_t uri);

    // With the same-second kind, now and then the document changed last, its change stamped
    // within the second of that one; else any of `documents`.
    std::int64_t SameSecondPick(fakeservice::FakeModel& model, ScenarioRandom& random,
                                const std::vector<std::int64_t>& documents) const;

    KindSet kinds_;
    std::int64_t documentType_ = 0;
    std::int64_t folderType_ = 0;
    std::int64_t user_ = 0;
    std::int64_t otherUser_ = 0;
    int serial_ = 0;
    // Each closed container's parts, in the order they were made.
    std::map<std::int64_t, std::vector<std::int64_t>> parts_;
};

// "title [number]" of a record, for the story.
std::string Describe(const fakeservice::FakeModel& model, std::int64_t uri);

}  // namespace torture
