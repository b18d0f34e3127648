// The three-way decision of a held document: every combination of local side, server side and
// server bytes that can arise, and how the server's bytes are told from the hashes.

#include <gtest/gtest.h>

#include <string>

#include "synchost/DocumentDecision.h"

namespace {

using synchost::CompareServerBytes;
using synchost::Decide;
using synchost::DocumentAction;
using synchost::LocalSide;
using synchost::ServerBytes;
using synchost::ServerSide;

struct DecisionCase {
    LocalSide local;
    ServerSide server;
    ServerBytes bytes;
    DocumentAction action;
};

std::string Describe(const DecisionCase& c) {
    return "local " + std::to_string(static_cast<int>(c.local)) + ", server " +
           std::to_string(static_cast<int>(c.server)) + ", bytes " +
           std::to_string(static_cast<int>(c.bytes));
}

TEST(DocumentDecision, EachCombinationOfTheThreeSides) {
    using enum DocumentAction;
    constexpr ServerBytes kAny = ServerBytes::Unknown;
    const DecisionCase cases[] = {
        // The server as the base had it: only the local side tells.
        {LocalSide::Same, ServerSide::Same, kAny, None},
        {LocalSide::Changed, ServerSide::Same, kAny, Upload},
        {LocalSide::Missing, ServerSide::Same, kAny, DeleteThere},
        // The server changed, its bytes not read yet: they decide.
        {LocalSide::Same, ServerSide::Changed, ServerBytes::Unknown, ReadServer},
        {LocalSide::Changed, ServerSide::Changed, ServerBytes::Unknown, ReadServer},
        {LocalSide::Missing, ServerSide::Changed, ServerBytes::Unknown, Restore},
        // The server's revision holds the base's bytes (a new title, say): no document change
        // there.
        {LocalSide::Same, ServerSide::Changed, ServerBytes::AsBase, TakeServerRevision},
        {LocalSide::Changed, ServerSide::Changed, ServerBytes::AsBase, TakeServerRevision},
        // Both hold the same new bytes (an upload whose answer was lost): in step, no conflict.
        {LocalSide::Changed, ServerSide::Changed, ServerBytes::AsLocal, TakeUp},
        // New bytes on the server.
        {LocalSide::Same, ServerSide::Changed, ServerBytes::Other, Download},
        {LocalSide::Changed, ServerSide::Changed, ServerBytes::Other, Conflict},
        // Any change on the server (a new title, a move there and back) beats a deletion here.
        {LocalSide::Missing, ServerSide::Changed, ServerBytes::AsBase, Restore},
        {LocalSide::Missing, ServerSide::Changed, ServerBytes::Other, Restore},
        // The record proven gone.
        {LocalSide::Same, ServerSide::Deleted, kAny, DeleteHere},
        {LocalSide::Changed, ServerSide::Deleted, kAny, SendAsNew},
        {LocalSide::Missing, ServerSide::Deleted, kAny, Forget},
    };
    for (const DecisionCase& c : cases) {
        EXPECT_EQ(Decide(c.local, c.server, c.bytes), c.action) << Describe(c);
    }
}

// A base that no server was seen to hold (bytes sent without an answer): the file is never
// replaced by a download nor removed with its record; everything else is decided as usual.
TEST(DocumentDecision, AFileNoServerWasSeenToHoldIsNeitherReplacedNorRemoved) {
    using enum DocumentAction;
    constexpr ServerBytes kAny = ServerBytes::Unknown;
    const DecisionCase cases[] = {
        {LocalSide::Same, ServerSide::Changed, ServerBytes::Other, Conflict},
        {LocalSide::Same, ServerSide::Deleted, kAny, SendAsNew},
        {LocalSide::Same, ServerSide::Changed, ServerBytes::Unknown, ReadServer},
        {LocalSide::Same, ServerSide::Changed, ServerBytes::AsBase, TakeServerRevision},
        {LocalSide::Changed, ServerSide::Changed, ServerBytes::AsLocal, TakeUp},
        {LocalSide::Changed, ServerSide::Changed, ServerBytes::Other, Conflict},
        {LocalSide::Missing, ServerSide::Changed, ServerBytes::Other, Restore},
    };
    for (const DecisionCase& c : cases) {
        EXPECT_EQ(Decide(c.local, c.server, c.bytes, false), c.action) << Describe(c);
    }
}

TEST(DocumentDecision, TheServerBytesAreToldByTheirHash) {
    struct Case {
        const char* server;
        const char* base;
        const char* local;
        ServerBytes bytes;
    };
    const Case cases[] = {
        {"", "b", "l", ServerBytes::Unknown},  // not read
        {"b", "b", "l", ServerBytes::AsBase},
        {"b", "b", "b", ServerBytes::AsBase},  // nothing changed but the revision
        {"l", "b", "l", ServerBytes::AsLocal},
        {"s", "b", "l", ServerBytes::Other},
        {"s", "", "", ServerBytes::Other},   // unknown base and local bytes match nothing
        {"s", "b", "", ServerBytes::Other},  // deleted here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareServerBytes(c.server, c.base, c.local), c.bytes)
            << c.server << " " << c.base << " " << c.local;
    }
}

}  // namespace
