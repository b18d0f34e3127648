/*
 * Tests how the filter chooses between a full and an incremental listing of a folder, and what it
 * reads and writes as incremental state. Decide runs ApplyIncrementalSyncQuery on a fixed query
 * and reports the filter's full flag and the rewritten query. LastFull sets or removes the
 * folder's last-full-listing date relative to now. Fields reads back the four state fields the
 * filter loaded. Each test writes settings, then folder state, then asks for a decision; the later
 * tests run whole host passes through the fixture and check the state text stored on the folder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "tests/support/HprmListingTest.h"

namespace {

using testsupport::TestPropertyMap;

// Setting lines in the form WriteSettings takes; the test below shows LoadIncrementalSyncSettings
// reading this one as 60 minutes.
constexpr const char* kSixtyMinutes = "\"HPRMSync.IncrementalSyncMaxMinutes\"=dword:0000003c";
constexpr const char* kOnlyIncremental = "\"HPRMSync.OnlyDoIncrementalSync\"=dword:00000001";
// Four tab-separated fields in the order Fields returns them: id and date of the lower bound, then
// id and date of the newest record. The second field is the date that goes into the "updated>="
// clause.
constexpr const char16_t* kState = u"11\t2024-04-01T10:00:00\t12\t2024-04-02T10:00:00";
constexpr const char16_t* kQuery = u"container:5";

class IncrementalTest : public testsupport::HprmListingTest {
protected:
    // Outcome of one decision: whether the listing is full, and the query after the filter rewrote
    // it.
    struct Decision {
        bool full;
        CStdStr query;
    };
    // ApplyIncrementalSyncQuery of kQuery for `map` (default: the fixture's folder).
    Decision Decide(ILSPropertyMap* map = nullptr) {
        // A fresh copy each call, because ApplyIncrementalSyncQuery rewrites the query in place.
        CStdStr query = kQuery;
        Filter().ApplyIncrementalSyncQuery(map != nullptr ? map : folder_, query);
        // Read after the call, so the flag reflects this decision and not an earlier one.
        return {Filter()._listing.isFullListing, query};
    }
    // The folder's last full listing `minutes` ago; nullopt: none recorded.
    void LastFull(std::optional<double> minutes) {
        // Removed first, so nullopt leaves no date at all and a value replaces any earlier one.
        folder_->Remove(u"KIVO.LastFullSyncDateTime");
        if (minutes) {
            // DATE counts days, so minutes are divided by 1440; for 30 minutes the date lies about
            // 0.0208 days before now.
            folder_->SetDate(u"KIVO.LastFullSyncDateTime",
                             GetCurrentVariantTime() - *minutes / 1440.0);
        }
    }
    // Same order as the fields of the stored state text.
    std::vector<CStdStr> Fields() {
        auto& filter = Filter();
        return {filter._listing.incrLastFullDocId, filter._listing.incrLastFullDate,
                filter._listing.incrDocId, filter._listing.incrDate};
    }
};

TEST_F(IncrementalTest, OffByDefault) {
    folder_->SetStr(u"KIVO.IncrementalSyncLastDocId", kState);
    LastFull(1);
    // A stale value from an earlier folder, so the check below shows the fields are cleared and
    // not just left empty.
    Filter()._listing.incrDocId = u"from an earlier folder";
    EXPECT_FALSE(KIVOHPRMSyncFilterImpl::GetIncrementalSyncSettings());
    EXPECT_TRUE(Decide().full);
    EXPECT_EQ(Fields(), std::vector<CStdStr>(4));
}

// With a 60-minute window, a full listing 30 minutes ago allows incremental, while 90 minutes ago
// or none recorded forces full. A start-point argument of 0, or a classification folder, forces
// full even inside the window. An incremental query gets " and updated>=" plus the state's
// lower-bound date appended.
TEST_F(IncrementalTest, TheMinutesSinceTheLastFullListingDecide) {
    WriteSettings({kSixtyMinutes});
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::LoadIncrementalSyncSettings(), 60);
    folder_->SetStr(u"KIVO.IncrementalSyncLastDocId", kState);
    const CStdStr incremental = CStdStr(kQuery) + u" and updated>=2024-04-01T10:00:00";
    const struct {
        const char* name;
        std::optional<double> minutes;
        LONG startPointArgument;
        bool classification;
        bool full;
    } cases[] = {
        {"none recorded", std::nullopt, 1, false, true},
        {"30 minutes ago", 30, 1, false, false},
        {"90 minutes ago", 90, 1, false, true},
        {"start-point argument 0", 30, 0, false, true},
        {"classification", 30, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastFull(c.minutes);
        Filter()._startPointArgument = c.startPointArgument;
        Filter()._listing.isClassificationFolder = c.classification;
        const Decision decision = Decide();
        EXPECT_EQ(decision.full, c.full);
        EXPECT_EQ(decision.query, c.full ? CStdStr(kQuery) : incremental);
        // The state is loaded whatever the decision.
        EXPECT_EQ(Fields()[3], u"2024-04-02T10:00:00");
    }
    // Checked after the loop because the log gathers the lines of every case.
    EXPECT_TRUE(log_.Contains("Doing incremental sync"));
    EXPECT_TRUE(log_.Contains("modified incremental search: " + WideToAnsi(incremental)));
    EXPECT_TRUE(log_.Contains("Not doing incremental sync for classifications, only containers"));
}

// With OnlyDoIncrementalSync the loader gives -1 even though a 60-minute window is also set. A
// recorded date a year old still gives incremental; no date, or one 400000 days back, gives full.
TEST_F(IncrementalTest, OnlyIncrementalOnceAFullListingIsRecorded) {
    WriteSettings({kOnlyIncremental, kSixtyMinutes});
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::LoadIncrementalSyncSettings(), -1);
    const struct {
        std::optional<double> minutes;
        bool full;
    } cases[] = {{std::nullopt, true}, {1440.0 * 400000, true}, {1440.0 * 365, false}};
    for (const auto& c : cases) {
        LastFull(c.minutes);
        EXPECT_EQ(Decide().full, c.full) << c.minutes.value_or(-1);
    }
}

// An item limit forces full even with OnlyDoIncrementalSync on and a full listing 30 minutes ago.
TEST_F(IncrementalTest, AnItemLimitMakesEveryListingFull) {
    WriteSettings({kOnlyIncremental, "\"HPRMSync.MaxItems\"=dword:000001f4"});
    LastFull(30);
    EXPECT_TRUE(Decide().full);
    EXPECT_TRUE(log_.Contains("Disabling incremental search as HPRMSync.MaxItems is set"));
}

// A state text with only three fields, or a date that carries a clause or lacks a time, is
// rejected: the listing is full and all four fields are cleared. An empty state or an empty lower
// bound still allows incremental, but the query gets no clause. A fraction and a trailing Z are
// stripped from both dates.
TEST_F(IncrementalTest, TheStateTextsThatAreRead) {
    WriteSettings({kOnlyIncremental});
    LastFull(30);
    const struct {
        const char* name;
        const char16_t* state;
        bool full;
        CStdStr query;
        std::vector<CStdStr> fields;
    } cases[] = {
        {"three fields", u"11\t2024-04-01T10:00:00\t12", true, kQuery, std::vector<CStdStr>(4)},
        {"an empty lower bound",
         u"11\t\t12\t2024-04-02T10:00:00",
         false,
         kQuery,
         {u"11", u"", u"12", u"2024-04-02T10:00:00"}},
        {"none", u"", false, kQuery, std::vector<CStdStr>(4)},
        // The date goes into the query: only a date is taken, in the forms a server sends it,
        // and kept in whole seconds without "Z".
        {"a clause in the date", u"11\t2024-04-01 or uri:1\t12\t2024-04-02T10:00:00", true, kQuery,
         std::vector<CStdStr>(4)},
        {"a day alone", u"11\t2024-04-01\t12\t2024-04-02T10:00:00", true, kQuery,
         std::vector<CStdStr>(4)},
        {"a clause in the second date", u"11\t2024-04-01T10:00:00\t12\t2024-04-02 or uri:1", true,
         kQuery, std::vector<CStdStr>(4)},
        {"dates with a fraction and a Z",
         u"11\t2024-04-01T10:00:00.5\t12\t2024-04-02T10:00:00.0000000Z",
         false,
         CStdStr(kQuery) + u" and updated>=2024-04-01T10:00:00",
         {u"11", u"2024-04-01T10:00:00", u"12", u"2024-04-02T10:00:00"}},
        {"dates with a Z",
         u"11\t2024-04-01T10:00:00Z\t12\t2024-04-02T10:00:00Z",
         false,
         CStdStr(kQuery) + u" and updated>=2024-04-01T10:00:00",
         {u"11", u"2024-04-01T10:00:00", u"12", u"2024-04-02T10:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_->SetStr(u"KIVO.IncrementalSyncLastDocId", c.state);
        const Decision decision = Decide();
        EXPECT_EQ(decision.full, c.full);
        EXPECT_EQ(decision.query, c.query);
        EXPECT_EQ(Fields(), c.fields);
    }
    // The logged line joins the message directly with the rejected text.
    EXPECT_TRUE(log_.Contains(
        "lastRecordIdAndLastUpdateDate is not in expected format with \t separators11\t2024"));
    EXPECT_TRUE(log_.Contains("First sync, lastRecordIdAndLastUpdateDate is empty"));
}

// With a page size of 3, five documents dated from the 9th back to the 5th take two passes. After
// the first pass the lower bound is still empty and only the newest record is kept. The second
// pass completes the full listing: the bound becomes the newest record and the completion date is
// stored. Later passes are incremental.
TEST_F(IncrementalTest, AFullListingOverSeveralPassesThenIncrementalOnes) {
    WriteSettings({kOnlyIncremental, "\"HPRMSync.PageSize\"=dword:00000003"});
    std::vector<CStdStr> uris;
    for (int i = 0; i < 5; ++i) {
        uris.push_back(Uri(AddDocument(container_, "Item " + std::to_string(i),
                                       "2024-04-0" + std::to_string(9 - i) + "T10:00:00Z")));
    }
    // uris[0] was added with day 9 - 0, so it is the newest record.
    const CStdStr newest = uris[0] + u"\t2024-04-09T10:00:00";
    Pass();
    EXPECT_EQ(folder_->Str(u"KIVO.IncrementalSyncLastDocId"), u"\t\t" + newest);
    EXPECT_FALSE(folder_->Has(u"KIVO.LastFullSyncDateTime"));
    Pass();
    EXPECT_TRUE(Filter()._listing.isFullListing);
    EXPECT_EQ(folder_->Str(u"ChangeToken"), u"");
    EXPECT_EQ(folder_->Str(u"KIVO.IncrementalSyncLastDocId"), newest + u"\t" + newest);
    const DATE completed = folder_->Date(u"KIVO.LastFullSyncDateTime").value_or(0);
    // Greater than 1.0 shows a real date was stored, not the value_or fallback of 0.
    EXPECT_GT(completed, 1.0);
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"2");

    // Incremental: the newest record comes back (the bound is inclusive), no batch is stored.
    service_.ClearRequests();
    Pass();
    EXPECT_FALSE(Filter()._listing.isFullListing);
    EXPECT_EQ(Searches().at(0).Query("q"),
              "container:" + std::to_string(container_) + " and updated>=2024-04-09T10:00:00");
    // Only uris[0] is listed: its date equals the bound, and no other record is newer.
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{uris[0]});
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"2");
    EXPECT_EQ(folder_->Str(u"KIVO.IncrementalSyncLastDocId"), newest + u"\t" + newest);
    EXPECT_EQ(folder_->Date(u"KIVO.LastFullSyncDateTime"), completed);

    // A record changed since then is listed and becomes the new bound.
    service_.Model()->records.at(std::stoll(WideToAnsi(uris[3]))).dateLastUpdated =
        "2024-04-10T08:00:00Z";
    // uris[3] now has the newest update date, so it is listed together with the record at the
    // bound and becomes the new bound on both sides.
    Pass();
    EXPECT_EQ(Filter()._itemLocations, (std::vector<CStdStr>{uris[3], uris[0]}));
    const CStdStr changed = uris[3] + u"\t2024-04-10T08:00:00";
    EXPECT_EQ(folder_->Str(u"KIVO.IncrementalSyncLastDocId"), changed + u"\t" + changed);
}

// Two folders listed by one filter object: state loaded for one folder must not leak into the
// other's stored state.
TEST_F(IncrementalTest, EachFolderKeepsItsOwnState) {
    WriteSettings({kOnlyIncremental});
    const std::int64_t other = AddFolder(0, "Other", "", "2024-04-01T00:00:00Z");
    AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    folder_->SetStr(u"KIVO.IncrementalSyncLastDocId", kState);
    LastFull(30);
    Pass();
    EXPECT_FALSE(Filter()._listing.isFullListing);

    // An empty container without state, on the same object: nothing of the first folder's
    // state is written onto it, so its next listing does not take the first one's bound.
    TestPropertyMap* second = TestPropertyMap::Create();
    NewListing();
    CStdStr query = u"container:" + Uri(other);
    Filter().SyncContainerRecords(second, query, ContainerTypes(), ContentMode::Both, false);
    EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(second), S_OK);
    // Four empty fields: no bound and no newest record for this container.
    EXPECT_EQ(second->Str(u"KIVO.IncrementalSyncLastDocId"), u"\t\t\t");

    // A classification is listed in full, but its own state is loaded and written back.
    second->SetStr(u"KIVO.IncrementalSyncLastDocId",
                   u"7\t2024-01-01T00:00:00\t7\t2024-01-02T00:00:00Z");
    Filter()._listing.isClassificationFolder = true;
    NewListing();
    query = u"classification:1";
    Filter().SyncContainerRecords(second, query, ContainerTypes(), ContentMode::Both, true);
    EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(second), S_OK);
    // The trailing Z is dropped, and after the full listing the lower bound becomes the loaded
    // newest date.
    EXPECT_EQ(second->Str(u"KIVO.IncrementalSyncLastDocId"),
              u"7\t2024-01-02T00:00:00\t7\t2024-01-02T00:00:00");
    // The map is not held by a smart pointer here, so it is released by hand.
    second->Release();
}

}  // namespace
