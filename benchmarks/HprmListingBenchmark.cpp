// One listing call of a container (SyncContainerRecords) over a canned page of 1000 and of
// 4000 records: the reply text parsed and every record turned into an item or, one in ten, a
// sub-folder, with its properties, permission mask and the page's batch. The page comes from
// the fake SDK access component, so no request goes out. Bars: the 4000-record page costs at
// most about 4 times the 1000-record one, and a release build lists 1000 records in under
// 0.5 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "CorvaneCommon/TextHelpers.h"
#include "benchmarks/SeededContainer.h"
#include "fakeservice/FakeServiceModel.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "tests/support/FakeDotNetAccess.h"
#include "tests/support/FileFixture.h"
#include "tests/support/HprmFilterObject.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using fakeservice::FakeModel;
using testsupport::FakeDotNetAccess;
using testsupport::FakeDotNetAccessScript;
using testsupport::HprmFilterObject;
using testsupport::TestPropertyMap;

constexpr int kLargestPage = 4000;

// The search reply of a container holding `count` records, newest first, each with the
// properties the listing asks for.
std::u16string CannedPage(int count, FakeModel& model, RecordTypeEntries& containerTypes) {
    const benchsupport::SeededContainer seeded = benchsupport::SeedContainer(model, count);
    containerTypes = {{.Uri = seeded.sample.folderType,
                       .Name = u"Folder",
                       .ContainerLevel = 1,
                       .UsualBehaviour = u"Folder"}};
    const std::vector<std::string> commandIds{"RecCheckOut", "RecCheckIn", "Remove", "DropFile"};
    std::vector<std::string> properties = fakeservice::SplitPropertyList(
        WideToAnsi(testsupport::TestHprmFilter::GetRecordPropertyList()));
    properties.push_back("EnabledCommandIds");
    const Json::Value reply =
        fakeservice::RecordSearchReply(model, "container:" + std::to_string(seeded.container), 1,
                                       count + 1, properties, commandIds);
    return std::u16string(CStdStr(fakeservice::JsonText(reply)));
}

struct Fixture {
    Fixture() {
        testsupport::TempRegistry::WriteFile(
            registry.UserFile(),
            testsupport::UserSettings(
                {"\"HPRMSync.UseSDK\"=dword:00000001", "\"HPRMSync.PageSize\"=dword:00000fa0"}));
        FakeDotNetAccess::Register(script);
        filter->_serviceUrl = u"http://127.0.0.1/none";
    }
    ~Fixture() {
        filter->raw_Dispose();
        FakeDotNetAccess::Unregister();
        folder->Release();
        filter->Release();
    }
    // Empties the lists a listing fills, as the framework does before each listing.
    void NewListing() {
        filter->_subFolderNames.clear();
        filter->_subFolderLocations.clear();
        filter->_itemNames.clear();
        filter->_itemLocations.clear();
        filter->_itemProperties.clear();
        filter->_subFolderProperties.clear();
        filter->_lastModifiedCache.clear();
        filter->_subFolderUrls.clear();
        filter->_itemUrls.clear();
        filter->_itemRevisions.clear();
        filter->_itemServerRevisions.clear();
        filter->_listing.childPermMasks.clear();
    }
    void List() {
        CStdStr query = u"container:1";
        filter->SyncContainerRecords(folder, query, containerTypes, ContentMode::Both, false);
    }

    testsupport::TempRegistry registry;
    std::shared_ptr<FakeDotNetAccessScript> script = std::make_shared<FakeDotNetAccessScript>();
    HprmFilterObject* filter = HprmFilterObject::Create();
    TestPropertyMap* folder = TestPropertyMap::Create();
    RecordTypeEntries containerTypes;
};

void ListingCall(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture fixture;
    FakeModel model;
    fixture.script->reply = CannedPage(count, model, fixture.containerTypes);
    for (auto _ : state) {
        state.PauseTiming();
        fixture.NewListing();
        state.ResumeTiming();
        fixture.List();
    }
    if (fixture.filter->_itemNames.size() + fixture.filter->_subFolderNames.size() !=
        static_cast<size_t>(count)) {
        state.SkipWithError("the page was not listed whole");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ListingCall)
    ->Arg(1000)
    ->Arg(kLargestPage)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
