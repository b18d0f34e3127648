// Runs through an outage of the service's document store (each new document's upload
// makes its record and is answered with the service's 500, each read of a record made since is
// answered so): a new file whose record is taken up while its reads fail, then moved there,
// renamed here, or found holding other bytes once it can be read. One file ends as one record,
// and no run exits 0 while its bytes are on no server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using testsupport::ChildResult;

constexpr char kOutageBytes[] = "written while the store is down\n";

class StoreOutageSync : public testsupport::EndToEndSync {
protected:
    // Runs `first` to `last`, each after `before(run)`; their reports. The store is down until
    // run `backAt`. Fails for a run that exits 0 while kOutageBytes are on no server.
    std::string Runs(int first, int last, int backAt, const std::function<void(int)>& before) {
        std::string reports;
        for (int run = first; run <= last; ++run) {
            if (run == backAt) {
                auto model = service_.Model();
                model->storeDownFrom = 0;
                model->uploadsKeepDocuments = true;
            }
            before(run);
            const ChildResult pass = Sync();
            reports += "--- run " + std::to_string(run) + " exit " + std::to_string(pass.exitCode) +
                       "\n" + pass.out;
            EXPECT_FALSE(pass.exitCode == 0 && RecordsHolding(kOutageBytes).empty())
                << "run " << run << " exited 0 with the bytes on no server\n"
                << reports;
        }
        return reports;
    }
    // The records this user's uploads made ("Outage", wherever filed).
    std::vector<std::int64_t> Made() {
        std::vector<std::int64_t> uris;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.title == "Outage" || record.title == "Renamed") {
                uris.push_back(uri);
            }
        }
        return uris;
    }
    // A first run, then "Outage.txt" written here as the store goes down.
    void StartOutage() {
        Pass();
        testsupport::WriteFileBytes(Local("Outage.txt"), kOutageBytes);
        service_.Model()->StoreDown();
    }
    std::size_t NewUploads() const {
        const std::vector<FakeServiceRequest> requests = service_.Requests();
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), testsupport::IsNewUpload));
    }
};

// Taken up as its file's while it cannot be read, the record is moved by another user into
// "Drafts" (synced too) before the store is back: the file is not sent beside it. Once the
// record can be read, one record and one local file hold the bytes.
TEST_F(StoreOutageSync, ARecordTakenUpUnreadThenMovedThereIsNotSentBeside) {
    StartOutage();
    const std::string reports = Runs(1, 8, 6, [&](int run) {
        if (run == 4) {
            // Taken up by run 3, the third to meet the record.
            ASSERT_EQ(Made().size(), 1u);
            const std::int64_t made = Made().at(0);
            auto model = service_.Model();
            model->Move(made, demo_.drafts);
            model->Touch(made);
        }
    });
    EXPECT_EQ(NewUploads(), 1u) << reports;
    EXPECT_EQ(Made().size(), 1u) << reports;
    EXPECT_EQ(RecordsHolding(kOutageBytes).size(), 1u) << reports;
    EXPECT_EQ(FilesHolding(kOutageBytes).size(), 1u) << reports;
}

// The file, taken up as its record's copy while the record cannot be read, is renamed here
// before the store is back: as a renamed copy of a readable record, it ends as one record and
// one local file, not as its record brought back beside the renamed file sent as new.
TEST_F(StoreOutageSync, AFileRenamedHereAfterItsRecordWasTakenUpUnreadEndsInOneRecord) {
    StartOutage();
    const std::string reports = Runs(1, 8, 6, [&](int run) {
        if (run == 4) {
            ASSERT_EQ(Made().size(), 1u);
            fs::rename(Local("Outage.txt"), Local("Renamed.txt"));
        }
    });
    EXPECT_EQ(RecordsHolding(kOutageBytes).size(), 1u) << reports;
    EXPECT_EQ(FilesHolding(kOutageBytes).size(), 1u) << reports;
}

// The record taken up as the file's while it cannot be read turns out, once it can, to hold
// other bytes at its first revision: the store kept no document of the upload, or the upload
// made no record and the record is one this user made of that name from another machine. The
// file's bytes are on no server: no run may exit 0 until they are, and they get there.
struct OtherBytes {
    const char* name;
    bool documentKept;  // the upload makes its record with its document
    bool uploadMakes;   // false: answered with the service's 500 before it makes anything
};

class StoreOutageOtherBytes : public StoreOutageSync,
                              public testing::WithParamInterface<OtherBytes> {};

TEST_P(StoreOutageOtherBytes, NoRunExitsZeroWhileTheFileIsOnNoServer) {
    const OtherBytes c = GetParam();
    Pass();
    testsupport::WriteFileBytes(Local("Outage.txt"), kOutageBytes);
    {
        auto model = service_.Model();
        model->StoreDown();
        model->uploadsKeepDocuments = c.documentKept;
    }
    if (!c.uploadMakes) {
        service_.SetRequestHook(
            {.before = [](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
                if (!testsupport::IsNewUpload(request)) {
                    return std::nullopt;
                }
                return FakeFailure{.status = 500,
                                   .body = fakeservice::JsonText(fakeservice::JsonError(
                                       "ApplicationException", "The store is not available")),
                                   .contentType = "application/json"};
            }});
    }
    const std::string reports = Runs(1, 9, 6, [&](int run) {
        if (run == 2 && !c.uploadMakes) {
            service_.SetRequestHook({});
            ASSERT_TRUE(Made().empty());
            fakeservice::FakeDemo demo = demo_;
            AddDemoDocument(*service_.Model(), demo, demo_.projectA, "Outage", "txt",
                            "made on the user's other machine\n");
        }
    });
    EXPECT_EQ(RecordsHolding(kOutageBytes).size(), 1u) << reports;
    EXPECT_EQ(FilesHolding(kOutageBytes).size(), 1u) << reports;
}

INSTANTIATE_TEST_SUITE_P(Records, StoreOutageOtherBytes,
                         testing::Values(OtherBytes{"NoDocumentKept", false, true},
                                         OtherBytes{"AnotherMachinesRecordOfTheName", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
