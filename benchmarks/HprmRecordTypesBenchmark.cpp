// GetRecordTypes on a stored record-type catalogue of realistic size (500 property
// definitions, 50 record types): a page of listed sub-folders asks once per sub-folder, 1000
// calls on one catalogue (PageOfSubFolders), beside a call that must parse the catalogue
// (SingleParse, alternating between two catalogues). Bar: PageOfSubFolders costs at most 40
// SingleParse (the exact freshness check, a copy of the stored text and a comparison, costs
// about 33 parses per 1000 calls, and nothing cheaper proves the cache fresh).
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/HprmFilterObject.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using testsupport::HprmFilterObject;
using testsupport::TestPropertyMap;

constexpr int kCallsPerPage = 1000;

// A catalogue as the filter builds it from a property-definitions reply: each definition
// with the dozen short members such a reply carries; `variant` renames one record type.
std::u16string CatalogueText(int variant) {
    std::string text = "<metadata version=\"2\"><PropertyDescriptions>";
    for (int i = 0; i < 500; ++i) {
        const std::string id = "Property" + std::to_string(i);
        const bool field = i % 5 == 0;
        text += "<PropertyOrFieldDef><Caption>Caption " + std::to_string(i) + "</Caption><Id>" +
                id + "</Id><IsAField>" + (field ? "true" : "false") +
                "</IsAField><PFFormat>String</PFFormat><Property><Name>" + id +
                "</Name><Length>254</Length><IsReadOnly>false</IsReadOnly>"
                "<IsMandatory>false</IsMandatory><IsIndexed>true</IsIndexed>"
                "<IsSortable>true</IsSortable><IsSearchable>true</IsSearchable>"
                "<IsInternal>false</IsInternal><Category>General</Category><SortOrder>" +
                std::to_string(i) + "</SortOrder></Property>";
        if (field) {
            text += "<KIVORecordType><uri>4294967297</uri><uri>4294967298</uri></KIVORecordType>";
        }
        text += "</PropertyOrFieldDef>";
    }
    text += "</PropertyDescriptions><RecordTypes>";
    for (int i = 0; i < 50; ++i) {
        const bool container = i % 2 == 1;
        text += "<RecordType Name=\"Type " + std::to_string(i + (i == 0 ? variant : 0)) +
                "\" Uri=\"" + std::to_string(4294967297LL + i) + "\" UsualBehaviour=\"" +
                (container ? "Folder" : "Document") + "\" ContainerLevel=\"" +
                std::to_string(container ? 1 + i % 3 : 0) + "\" ContainerLevelInclusive=\"" +
                (i % 4 == 1 ? "1" : "0") + "\"/>";
    }
    text += "</RecordTypes></metadata>";
    return std::u16string(CStdStr(text));
}

struct Fixture {
    Fixture() {
        for (int i = 0; i < 2; ++i) {
            maps[i] = TestPropertyMap::Create();
            maps[i]->SetStr(u"CTInfo", CatalogueText(i));
        }
    }
    ~Fixture() {
        maps[0]->Release();
        maps[1]->Release();
        filter->Release();
    }
    RecordTypeEntries Call(int map) {
        return filter->GetRecordTypes(u"http://127.0.0.1/none", maps[map], true, nullptr);
    }

    testsupport::TempRegistry registry;  // the settings GetCTInfo reads
    HprmFilterObject* filter = HprmFilterObject::Create();
    TestPropertyMap* maps[2] = {};
};

void PageOfSubFolders(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        for (int i = 0; i < kCallsPerPage; ++i) {
            benchmark::DoNotOptimize(fixture.Call(0));
        }
    }
}
BENCHMARK(PageOfSubFolders)->Unit(benchmark::kMillisecond);

void SingleParse(benchmark::State& state) {
    Fixture fixture;
    int map = 0;
    for (auto _ : state) {
        map = 1 - map;
        benchmark::DoNotOptimize(fixture.Call(map));
    }
}
BENCHMARK(SingleParse)->Unit(benchmark::kMillisecond);

}  // namespace
