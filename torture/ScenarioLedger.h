#pragma once
// What a scenario did, kept to judge the sync by: the files written here (their last bytes),
// what was made and deleted on each side by the scenario itself, what the program made on the
// server, every record and name seen, and which items changed on one side since their last
// clean pass (so that the other side's changes can keep clear of them).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace torture {

// A file written here by the scenario: added, edited, or the new name of a renamed file.
struct LocalWork {
    std::string path;
    std::string bytes;
    bool gone = false;  // deleted, or renamed away, by the scenario
    // The record whose copy the file was, held and in step at its path when last written.
    std::optional<std::int64_t> copyOf{};
};

// A 64-bit hash of document bytes.
std::uint64_t BytesHash(std::string_view bytes);

struct ScenarioLedger {
    // Held while the scenario changes something (a change during a pass runs on the fake's
    // thread).
    std::mutex lock;

    std::vector<LocalWork> work;
    // Paths whose file the scenario deleted (or renamed away) and did not write again.
    std::set<std::string> removed;
    // How often the scenario deleted (or renamed away) the file at each path.
    std::map<std::string, int> removals;
    // Every version of every file written here: its hash, and which files of `work` held it.
    std::map<std::uint64_t, std::set<std::size_t>> written;
    // Records the scenario made on the server, and those it deleted there (contents too).
    std::set<std::int64_t> madeOnServer;
    std::set<std::int64_t> deletedOnServer;
    // Records whose copy here the scenario deleted (or renamed) in the folder of their
    // container: the program may delete those on the server.
    std::set<std::int64_t> deletedHere;
    // Records retitled on the server (a revision without new bytes) that no clean pass has
    // listed in full since; those one has, unchanged since on either side (the program took
    // their revision as the base).
    std::set<std::int64_t> retitled;
    std::set<std::int64_t> retitleTaken;
    // Copies deleted here after a pass took their record's revision (record -> path): unless
    // the record changes on the server, the deletion must reach it there.
    std::map<std::int64_t, std::string> deletionsDue;
    // Containers the scenario moved out of their folder since the last clean pass (and back):
    // the program may finish removing their copies there.
    std::set<std::int64_t> foldersAway;
    // The records that held each document (by hash) at the end of a step or pass.
    std::map<std::uint64_t, std::set<std::int64_t>> heldBy;
    // Records whose document the scenario replaced on the server.
    std::set<std::int64_t> editedOnServer;
    // Records the program made, with the hash of the bytes they were made with.
    std::map<std::int64_t, std::uint64_t> madeByProgram;
    // Records whose copy here the scenario deleted while the program did not hold it yet (it
    // cannot know the copy was the record's), and those whose deletion the server refused at
    // some time (ever checked out to another user, finalized, not this user's to delete).
    std::set<std::int64_t> deletedUnheld;
    std::set<std::int64_t> deletionRefused;
    // Every record seen on the server at the end of a step or pass, as last seen.
    std::set<std::int64_t> seen;
    std::map<std::int64_t, std::string> described;
    // The things ever named so in a local folder: folder -> name -> "r<uri>" for records of
    // its container, "l<index>" for files written here.
    std::map<std::string, std::map<std::string, std::set<std::string>>> names;

    // A pass is running: changes now race the program's.
    bool inPass = false;
    // The pass running, or the last one that ran.
    int pass = 0;
    // Revisions of documents made by another user (the scenario on the server) that no copy
    // here has held yet, by record: the hash of their bytes and the pass they were made in
    // (during it, or after it). The program may not replace them without a conflict.
    struct OthersRevision {
        std::uint64_t hash = 0;
        int pass = 0;
        bool duringPass = false;
    };
    std::map<std::int64_t, OthersRevision> othersRevisions;
    // Records changed on the server since the last pass began.
    std::set<std::int64_t> changedOnServerSincePass;
    // Changed since the file's last clean sync (its bytes here and on the server the same):
    // local paths, and records on the server. A conflict needs both.
    std::set<std::string> changedHereSinceSync;
    std::set<std::int64_t> changedOnServerSinceSync;
    // The hash of the bytes each local path held at its last clean sync: where a record is held
    // at two paths, the program's upload from one is a change on the server for the other.
    std::map<std::string, std::uint64_t> syncedBytes;
    // The record each local path was in step with at its last clean sync, while the path is
    // still held as that record and its file not deleted here.
    std::map<std::string, std::int64_t> syncedRecords;
    // Records a change upload of went without an answer (the service may hold the file's
    // bytes): the program knows such a revision as its own only once a pass reads it, so a copy
    // whose bytes it holds is no clean sync until a pass runs to its end with no failure there.
    std::set<std::int64_t> sentUnanswered;
    // Records ever held at two paths at the end of a pass.
    std::set<std::int64_t> heldTwice;
    // Records a file here was ever in step with, or whose bytes a file here held after a pass
    // (a download a kill kept the program from holding): with those the program made, the only
    // ones a file here can be in conflict with.
    std::set<std::int64_t> everInStep;

    // Changed since the last clean pass: local paths, and records (containers too) on the
    // server.
    std::set<std::string> touchedHere;
    std::set<std::int64_t> touchedOnServer;
    // Changed while the current pass runs.
    std::set<std::string> touchedHereInPass;
    std::set<std::int64_t> touchedOnServerInPass;
    // The bytes of the files deleted here while the current pass runs: a record the program
    // makes from one of them in that pass (it read the file just before) may go again.
    std::set<std::uint64_t> removedInPass;

    // What the scenario did, one line each.
    std::vector<std::string> story;

    // A file written here at `path` with `bytes` (a new one, or an edit of the one there).
    void Wrote(const std::string& path, const std::string& bytes);
    // The scenario's file at `path`, which held `bytes`, is gone from there.
    void Removed(const std::string& path, const std::string& bytes);
    void TouchedHere(const std::string& path);
    // A change of record `uri` on the server. Between passes it beats a deletion of its copy
    // here that was not sent yet: the program must not delete the record then.
    void TouchedOnServer(std::int64_t uri);
    // Record `uri` holds bytes of `hash` as first seen: one the scenario did not make is the
    // program's, made with those bytes (seen before another user edits it in the pass that
    // made it, else at the end of that pass).
    void NoteMade(std::int64_t uri, std::uint64_t hash);
    // Another user's revision of record `uri` with `bytes`.
    void RevisedByOthers(std::int64_t uri, const std::string& bytes);
    // The file at `path` holds the bytes of its record `uri`: a clean sync of both.
    void InStep(const std::string& path, std::int64_t uri, std::uint64_t hash);
    // The program holds the copies `items` (path -> record) at the end of a pass: a path held as
    // another record, or not at all, is no copy of the one it was in step with.
    void HeldAfterPass(const std::map<std::string, std::int64_t>& items);
    // The file written here last at `path`; null when none is there.
    const LocalWork* WorkAt(const std::string& path) const;
    // The folder at `from` renamed back to `to`: what was written and touched below it is there.
    void FolderRenamed(const std::string& from, const std::string& to);
};

}  // namespace torture
