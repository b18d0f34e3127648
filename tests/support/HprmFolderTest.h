#pragma once
// The fixture of the folder tests: the listing fixture with container record types of every
// usual behaviour the filter tells apart, their catalogue stored as "CTInfo" on a repository
// map the filter holds, the sample's person as the user the service sees, folder maps of the
// test host, and start points set through the base filter as the host sets them.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/HprmListingTest.h"

namespace testsupport {

class HprmFolderTest : public HprmListingTest {
protected:
    HprmFolderTest() {
        {
            auto model = service_.Model();
            const auto add = [&](const char* name, const char* behaviour) {
                return model
                    ->AddRecordType(
                        {.name = name, .containerLevel = 1, .usualBehaviour = behaviour})
                    .uri;
            };
            clientType_ = add("Client", "Client");
            matterType_ = add("Matter", "Matter");
            boxType_ = add("Box", "Box");
            lowerFolderType_ = add("Lower folder", "folder");
            model->currentUser = sample_.person;
        }
        StoreCatalogue();
        Filter()._repositoryMap = repository_;
    }

    // Stores the catalogue of the model's record types as "CTInfo" on the repository map.
    void StoreCatalogue() {
        std::u16string types;
        {
            auto model = service_.Model();
            for (const auto& [uri, type] : model->recordTypes) {
                types += u"<RecordType Name='" + std::u16string(CStdStr(type.name)) + u"' Uri='" +
                         std::u16string(Uri(uri)) + u"' UsualBehaviour='" +
                         std::u16string(CStdStr(type.usualBehaviour)) + u"' ContainerLevel='" +
                         std::u16string(Uri(type.containerLevel)) +
                         u"' ContainerLevelInclusive='0'/>";
            }
        }
        repository_->SetStr(u"CTInfo",
                            u"<metadata version='2'><PropertyDescriptions><PropertyOrFieldDef>"
                            u"<Id>X</Id><RecordType/></PropertyOrFieldDef></PropertyDescriptions>"
                            u"<RecordTypes>" +
                                types + u"</RecordTypes></metadata>");
    }

    // A new folder map of the test host, released with the fixture.
    TestPropertyMap* NewMap() {
        TestPropertyMap* map = TestPropertyMap::Create();
        maps_.emplace_back(map, false);
        return map;
    }
    // The fake's service URL, ";" and `target`.
    std::u16string Location(const std::u16string& target) const {
        return std::u16string(CStdStr(service_.BaseUrl())) + u";" + target;
    }
    // Starts a pass on the folder of `map` at `location` as the host does, which lists it.
    HRESULT Start(TestPropertyMap* map, const std::u16string& location,
                  ContentMode mode = ContentMode::Both) {
        map->SetStr(u"Quellix.FolderLocation", location);
        const bool noItems = mode == ContentMode::SubFolders || mode == ContentMode::Nothing;
        const bool noSubFolders = mode == ContentMode::Items || mode == ContentMode::Nothing;
        return filter_->raw_SetSyncStartPoint(
            map, VARIANT_FALSE, noItems ? VARIANT_TRUE : VARIANT_FALSE,
            noSubFolders ? VARIANT_TRUE : VARIANT_FALSE, 1, VARIANT_FALSE);
    }

    std::int64_t clientType_ = 0;
    std::int64_t matterType_ = 0;
    std::int64_t boxType_ = 0;
    std::int64_t lowerFolderType_ = 0;
    TestPropertyMap* repository_ = TestPropertyMap::Create();
    ILSPropertyMapPtr repositoryHolder_{repository_, false};  // holds the creator's reference
    std::vector<ILSPropertyMapPtr> maps_;                     // holds those of NewMap
};

}  // namespace testsupport
