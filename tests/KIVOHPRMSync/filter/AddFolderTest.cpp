/*
 * Tests the filter's add-folder path against a model record service. The fixture adds container
 * record types of levels -1 to 4, some inclusive, plus a document type, and sets the service URL
 * in the repository map. The parent's record type property decides which types are offered.
 * CanAddFolder answers from those types alone. AddFolder shows a message when none are offered;
 * otherwise it runs the dialog through a ScriptedUser and returns the trimmed name and a record
 * type property.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KIVOHPRMSync/com/LSAddFolderDialog.h"
#include "platform/text/CodePage.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/ScriptedUser.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testsupport::BstrOut;
using testsupport::HostMap;
using testsupport::ScriptedUser;

// Container record types of every level and rule, in catalogue order, and a document type.
class AddFolderTest : public testsupport::HprmFilterTest {
protected:
    AddFolderTest() {
        auto model = service_.Model();
        // Each type's uri is kept as text by name, so tests can set parent types and compare uris.
        const auto add = [&](const char* name, int level, bool inclusive) {
            const std::int64_t uri = model
                                         ->AddRecordType({.name = name,
                                                          .containerLevel = level,
                                                          .containerLevelInclusive = inclusive,
                                                          .usualBehaviour = "Folder"})
                                         .uri;
            uris_[name] = std::to_string(uri);
        };
        add("Folder1i", 1, true);
        add("Box2", 2, false);
        add("Box2i", 2, true);
        add("File3", 3, false);
        add("File3i", 3, true);
        add("Part4i", 4, true);
        add("Neg", -1, false);
        add("Zero0i", 0, true);
        add("Zero0", 0, false);
        // Document has no container level, and it never appears in the offered lists below.
        uris_["Document"] = std::to_string(model->AddRecordType({.name = "Document"}).uri);
        repository_->SetStr(u"KIVO.WebServiceURL", platform::Utf8ToUtf16(service_.BaseUrl()));
    }

    void SetParentType(const std::string& name) {
        parent_->SetStr(u"KIVO.RecordType", platform::Utf8ToUtf16(uris_.at(name)));
    }

    // Joins the offered names with commas, in the order they are returned.
    std::string Offered() {
        std::string names;
        for (const RecordTypeEntry& type :
             Filter().GetRecordTypesForNewFolder(repository_, parent_)) {
            names += (names.empty() ? "" : ",") + platform::Utf16ToUtf8(type.Name);
        }
        return names;
    }

    HRESULT AddFolder() {
        return Filter().raw_AddFolder(repository_, parent_, &name_.value, &properties_.value);
    }

    std::map<std::string, std::string> uris_;
    HostMap repository_;
    HostMap parent_;
    BstrOut name_;
    BstrOut properties_;
};

TEST_F(AddFolderTest, TheParentsLevelDecidesTheTypesOnOffer) {
    const std::string all = "Folder1i,Box2,Box2i,File3,File3i,Part4i,Neg,Zero0i,Zero0";
    // No parent type, or empty text, offers every container type in catalogue order. A File3i
    // parent drops File3 and Part4i. An unknown uri, -1 or unparsable text leave only Neg and
    // Zero0i.
    const struct {
        const char* name;
        const char16_t* parentType;  // nullptr: the property is absent
        std::string offered;
    } cases[] = {
        {"no parent type", nullptr, all},
        {"empty parent type", u"", all},
        {"level 3", nullptr, "Folder1i,Box2,Box2i,File3i,Neg,Zero0i,Zero0"},
        {"a type not among them", u"4", "Neg,Zero0i"},
        {"a record without a type", u"-1", "Neg,Zero0i"},
        {"text that is no uri", u"3abc", "Neg,Zero0i"},
    };
    for (const auto& c : cases) {
        // The level case needs a real uri, which is known only at run time.
        if (std::string(c.name) == "level 3") {
            SetParentType("File3i");
        } else if (c.parentType == nullptr) {
            parent_->Remove(u"KIVO.RecordType");
        } else {
            parent_->SetStr(u"KIVO.RecordType", c.parentType);
        }
        EXPECT_EQ(Offered(), c.offered) << c.name;
    }
    // Both bad parent types are logged.
    EXPECT_TRUE(log_.Contains("Invalid uri text: \"3abc\""));
    EXPECT_TRUE(log_.Contains("record type not found recordTypeUri:-1"));
}

TEST_F(AddFolderTest, ABlankParentTypeFails) {
    // Spaces alone are not empty text, so this is an error and not the "no type" case.
    parent_->SetStr(u"KIVO.RecordType", u"  ");
    EXPECT_EQ(ThrownBareHResult([&] { Offered(); }), E_INVALIDARG);
    VARIANT_BOOL canAdd = VARIANT_TRUE;
    EXPECT_EQ(Filter().raw_CanAddFolder(repository_, parent_, &canAdd), E_INVALIDARG);
    EXPECT_EQ(AddFolder(), E_INVALIDARG);
    EXPECT_EQ(name_.value, nullptr);
}

TEST_F(AddFolderTest, CanAddFolderAnswersFromTheTypesAlone) {
    VARIANT_BOOL canAdd = VARIANT_FALSE;
    SetParentType("File3i");
    // A File3i parent has types on offer, so the answer is true.
    EXPECT_EQ(Filter().raw_CanAddFolder(repository_, parent_, &canAdd), S_OK);
    EXPECT_EQ(canAdd, VARIANT_TRUE);
    // A Neg parent has none on offer, so the answer is false.
    SetParentType("Neg");
    EXPECT_EQ(Filter().raw_CanAddFolder(repository_, parent_, &canAdd), S_OK);
    EXPECT_EQ(canAdd, VARIANT_FALSE);
    // CanAddFolder neither stores the repository map nor asks the service for repository
    // properties.
    EXPECT_EQ(Filter()._repositoryMap, nullptr) << "the repository map is left alone";
    for (const auto& request : service_.Requests()) {
        EXPECT_NE(request.endpoint, "Database") << "no repository properties read";
    }
}

TEST_F(AddFolderTest, NoTypeOnOfferTellsTheUserWithoutADialog) {
    SetParentType("Neg");
    ScriptedUser user;
    // S_FALSE means nothing was added, without a failure.
    EXPECT_EQ(AddFolder(), S_FALSE);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const auto& box = user.MessageBoxes()[0];
    EXPECT_EQ(box.text, u"No record type allows a new folder in this folder.");
    EXPECT_EQ(box.caption, u"Vantrel Records");
    EXPECT_EQ(box.type, 0x130u);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(user.DialogTitles().empty());
    EXPECT_EQ(name_.value, nullptr);
    EXPECT_EQ(properties_.value, nullptr);
    EXPECT_TRUE(log_.Contains("No suitable record type to add new folder with"));
}

TEST_F(AddFolderTest, TheConfirmedDialogNamesTheFolderAndItsType) {
    SetParentType("Box2i");  // Folder1i, Box2i, Neg, Zero0i, Zero0
    ScriptedUser user;
    // Before typing, the combo holds the five offered types, and index 1 among them is Box2i.
    user.Inspect([](HWND dialog) {
            EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_RECORDTYPE), CB_GETCOUNT, 0, 0), 5);
        })
        .Type(IDC_FOLDERNAME, u" Contracts ")
        .Pick(IDC_RECORDTYPE, 1)
        .Click(IDOK);
    // Clearing the URL lets the check below show that AddFolder takes it from the repository map.
    Filter()._serviceUrl.clear();
    EXPECT_EQ(AddFolder(), S_OK);
    // The surrounding spaces of the typed name are trimmed.
    EXPECT_EQ(name_.Text(), u"Contracts");
    EXPECT_EQ(properties_.Text(),
              u"KIVO.AddFolderRecordType=" + platform::Utf8ToUtf16(uris_.at("Box2i")));
    // A shift of 32 giving 1 puts the uri between 2^32 and 2^33, so the property text must carry
    // the full 64-bit value.
    EXPECT_EQ(std::stoll(uris_.at("Box2i")) >> 32, 1) << "a uri above 2^32";
    EXPECT_EQ(Filter()._repositoryMap, static_cast<ILSPropertyMap*>(repository_));
    EXPECT_EQ(Filter()._serviceUrl, platform::Utf8ToUtf16(service_.BaseUrl()));
    EXPECT_TRUE(log_.Contains("Adding HPRM folder with name: Contracts and strRecordTypeUri: " +
                              uris_.at("Box2i")));
}

TEST_F(AddFolderTest, ACancelledDialogAddsNothing) {
    ScriptedUser user;
    user.Type(IDC_FOLDERNAME, u"Contracts").Click(IDCANCEL);
    // A cancelled dialog returns S_FALSE and leaves both outputs null.
    EXPECT_EQ(AddFolder(), S_FALSE);
    EXPECT_EQ(name_.value, nullptr);
    EXPECT_EQ(properties_.value, nullptr);
}

TEST_F(AddFolderTest, WithoutADisplayNothingIsAdded) {
    // With no ScriptedUser the dialog does not run: AddFolder returns E_FAIL, writes nothing and
    // logs a result of -1.
    EXPECT_EQ(AddFolder(), E_FAIL);
    EXPECT_EQ(name_.value, nullptr);
    EXPECT_EQ(properties_.value, nullptr);
    EXPECT_TRUE(log_.Contains("the Add Folder dialog did not run: -1"));
}

}  // namespace
