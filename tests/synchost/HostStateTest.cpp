#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "synchost/HostState.h"
#include "synchost/StateJournal.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using synchost::HeldFolder;
using synchost::HostMapPtr;
using synchost::HostState;
using synchost::NewHostMap;

constexpr char kUrl[] = "http://127.0.0.1:4711/HPRMServiceAPI";

class HostStateTest : public testing::Test {
protected:
    // The state as a new run reads it back.
    HostState Reloaded(HostState& state) {
        std::string error;
        EXPECT_TRUE(state.Save(folder_.Path(), error)) << error;
        HostState read("", "");
        EXPECT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Read) << error;
        return read;
    }

    HostState::Loaded LoadText(const std::string& text, std::string& error) {
        folder_.Write(std::string(HostState::kFileName), text);
        HostState read("", "");
        return read.Load(folder_.Path(), error);
    }

    testsupport::TempDirectory folder_;
};

TEST_F(HostStateTest, DatesAndDoublesComeBackBitForBit) {
    // The filter compares the stored modification date with the listed one exactly.
    const double values[] = {45383.437500000007, 1.0 / 3.0,          0.1 + 0.2, -1.0,
                             3660000.0,          45000.999999999993, 5e-324,    0.0};
    HostState state(kUrl, "classification=top");
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::u16string name = u"date" + std::u16string(1, char16_t(u'a' + i));
        state.Root().map->SetDate(name.c_str(), values[i]);
        state.Root().map->Put(u"double" + name,
                              hostapi::PropertyMapStore::Value::Real(
                                  hostapi::PropertyMapStore::Kind::Double, values[i]));
    }
    const HostState read = Reloaded(state);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::u16string name = u"date" + std::u16string(1, char16_t(u'a' + i));
        ASSERT_TRUE(read.Root().map->Date(name.c_str())) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read.Root().map->Date(name.c_str())),
                  std::bit_cast<std::uint64_t>(values[i]))
            << values[i];
        EXPECT_EQ(read.Root().map->Double((u"double" + name).c_str()), values[i]);
    }
}

TEST_F(HostStateTest, KeepsEveryTypeTheTreeAndTheStamps) {
    HostState state(kUrl, "classification=top");
    HostMapPtr root = state.Root().map;
    root->SetStr(u"KIVO.WebServiceURL", u"http://h\u00e9/\u6587");
    root->SetStr(u"Empty", u"");
    root->SetNum(u"VersionId", -7);
    root->SetBool(u"Quellix.MessageIsUnchanged", 0xFF);
    root->SetStr(u"0x001A001F", u"IPM.Document.txt");
    root->SetCustomStr(u"KIVOBatch1", u"4294967297,4294967298");
    CY currency{};
    currency.int64 = -123456789012345;
    _variant_t amount(currency);
    root->put_ItemVariant(_bstr_t(u"Amount"), amount);
    HeldFolder& demo = state.Root().folders.emplace_back(HeldFolder{"Demo", NewHostMap()});
    demo.map->SetStr(u"UniqueId", u"{A}");
    HeldFolder& project = demo.folders.emplace_back(HeldFolder{"Demo/Project A", NewHostMap()});
    project.items.push_back(
        {"Demo/Project A/Plan (2).txt", NewHostMap(), {5000000000ULL, -1234567890123456789LL}});
    project.items.back().map->SetStr(u"Quellix.FromServerFileId", u"4294967301");

    const HostState read = Reloaded(state);
    EXPECT_EQ(read.ServiceUrl(), kUrl);
    EXPECT_EQ(read.Target(), "classification=top");
    const HostMapPtr& readRoot = read.Root().map;
    EXPECT_EQ(readRoot->Str(u"KIVO.WebServiceURL"), u"http://h\u00e9/\u6587");
    EXPECT_EQ(readRoot->Str(u"Empty"), u"");
    EXPECT_EQ(readRoot->Num(u"VersionId"), -7);
    EXPECT_EQ(readRoot->Bool(u"Quellix.MessageIsUnchanged"), 0xFF);
    EXPECT_EQ(readRoot->Str(u"0x001a001f"), u"IPM.Document.txt");
    EXPECT_EQ(readRoot->CustomStr(u"KIVOBatch1"), u"4294967297,4294967298");
    ASSERT_TRUE(readRoot->Variant(u"Amount"));
    EXPECT_EQ(readRoot->Variant(u"Amount")->vt, VT_CY);
    EXPECT_EQ(readRoot->Variant(u"Amount")->cyVal.int64, -123456789012345);
    ASSERT_EQ(read.Root().folders.size(), 1u);
    const HeldFolder& readDemo = read.Root().folders[0];
    EXPECT_EQ(readDemo.path, "Demo");
    EXPECT_EQ(readDemo.map->Str(u"UniqueId"), u"{A}");
    ASSERT_EQ(readDemo.folders.size(), 1u);
    ASSERT_EQ(readDemo.folders[0].items.size(), 1u);
    const synchost::HeldItem& item = readDemo.folders[0].items[0];
    EXPECT_EQ(item.path, "Demo/Project A/Plan (2).txt");
    EXPECT_EQ(item.stamp, (synchost::FileStamp{5000000000ULL, -1234567890123456789LL}));
    EXPECT_EQ(item.map->Str(u"Quellix.FromServerFileId"), u"4294967301");
}

TEST_F(HostStateTest, SavingReplacesTheFileWhole) {
    HostState state(kUrl, "classification=top");
    std::string error;
    ASSERT_TRUE(state.Save(folder_.Path(), error));
    state.Root().map->SetStr(u"Second", u"yes");
    ASSERT_TRUE(state.Save(folder_.Path(), error));
    EXPECT_EQ(testsupport::NamesIn(folder_.Path()),
              std::set<std::string>{std::string(HostState::kFileName)});
    EXPECT_EQ(Reloaded(state).Root().map->Str(u"Second"), u"yes");
}

// The files name the service and the user, never the password, also where a folder's location
// holds the URL; a run with a new password takes the folder up with it, a run as another user
// or on another service does not.
// The library writes the service URL in forms of its own (trimmed, "%3B" unescaped): no form
// of its user-info is kept, and each run's own is in every URL to the service when read.
TEST_F(HostStateTest, KeepsNoUserInfoAndKnowsItsServiceWithoutIt) {
    constexpr char kSecretUrl[] = "http://dana:p%3Bw'{x}@host:81/HPRMServiceAPI/";
    HostState state(kSecretUrl, "t");
    state.Root().map->SetStr(u"Location", u"http://dana:p;w'{x}@host:81/HPRMServiceAPI;7");
    state.Root().map->SetStr(u"Other", u"http://dana:keep@hostess/x and http://host:812/y");
    std::string error;
    ASSERT_TRUE(state.Save(folder_.Path(), error)) << error;
    HeldFolder child{"Demo", NewHostMap()};
    child.map->SetStr(u"Location", u"http://dana:p;w'{x}@host:81/HPRMServiceAPI;8");
    ASSERT_TRUE(state.Keep(state.Root(), child, error)) << error;
    for (const char* file :
         {HostState::kFileName.data(), synchost::StateJournal::kFileName.data()}) {
        const std::string text = testsupport::FileBytes(folder_.File(file));
        for (const char* secret : {"p;w", "p%3Bw", "dana@"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
        }
        EXPECT_NE(text.find("http://host:81/HPRMServiceAPI;"), std::string::npos) << text;
    }

    const struct {
        const char* url;
        const char* used;
        const char* userInfo;  // in the URLs to the service when read
    } runs[] = {
        {"http://dana:new@host:81/HPRMServiceAPI/", "http://dana:new@host:81/HPRMServiceAPI/",
         "dana:new@"},
        {"http://erin@host:81/HPRMServiceAPI/", "http://erin@host:81/HPRMServiceAPI/", "erin@"},
        {"http://host:81/HPRMServiceAPI/", "http://host:81/HPRMServiceAPI/", ""},
        {"http://dana:new@other:81/HPRMServiceAPI", "http://host:81/HPRMServiceAPI/", ""},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.url);
        HostState read(run.url, "t");
        ASSERT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Read) << error;
        EXPECT_EQ(read.ServiceUrl(), run.used);
        const std::string service =
            std::string("http://") + run.userInfo + "host:81/HPRMServiceAPI;";
        EXPECT_EQ(platform::Utf16ToUtf8(read.Root().map->Str(u"Location").value_or(u"")),
                  service + "7");
        EXPECT_EQ(platform::Utf16ToUtf8(read.Root().map->Str(u"Other").value_or(u"")),
                  "http://dana:keep@hostess/x and http://host:812/y");
        ASSERT_EQ(read.Root().folders.size(), 1u);
        EXPECT_EQ(platform::Utf16ToUtf8(read.Root().folders[0].map->Str(u"Location").value_or(u"")),
                  service + "8");
    }
}

TEST_F(HostStateTest, AFolderWithoutStateLeavesTheStateAsItIs) {
    HostState state(kUrl, "classification=top");
    std::string error;
    EXPECT_EQ(state.Load(folder_.Path(), error), HostState::Loaded::Absent);
    EXPECT_EQ(state.ServiceUrl(), kUrl);
}

// A state whose tree is `root` (a folder's JSON).
std::string StateText(const std::string& root) {
    return R"({"format": 1, "serviceUrl": "u", "target": "t", "root": )" + root + "}";
}

std::string FolderText(const std::string& path, const std::string& items,
                       const std::string& folders = "") {
    return R"({"path": ")" + path + R"(", "map": {"values": {}, "custom": {}}, "items": [)" +
           items + "], \"folders\": [" + folders + "]}";
}

std::string ItemText(const std::string& path, const std::string& values = "") {
    return R"({"path": ")" + path + R"(", "size": 1, "modified": 2, "map": {"values": {)" + values +
           R"(}, "custom": {}}})";
}

// A claim is the state file of a first run that saved nothing yet: no state. Beside a journal
// it is a state's that was lost, and an empty file (one emptied, or restored so) is no claim.
TEST_F(HostStateTest, OnlyAClaimWithoutAJournalIsNoState) {
    const struct {
        const char* what;
        std::string text;
        bool journal;
        HostState::Loaded loaded;
    } cases[] = {
        {"a claim", std::string(HostState::kClaim), false, HostState::Loaded::Absent},
        {"a claim beside a journal", std::string(HostState::kClaim), true,
         HostState::Loaded::Damaged},
        {"an empty file", "", false, HostState::Loaded::Damaged},
        {"an empty file beside a journal", "", true, HostState::Loaded::Damaged},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::filesystem::remove(folder_.File(".kivo-sync-host.journal"));
        if (entry.journal) {
            folder_.Write(".kivo-sync-host.journal", "");
        }
        std::string error;
        EXPECT_EQ(LoadText(entry.text, error), entry.loaded);
        EXPECT_EQ(error.empty(), entry.loaded == HostState::Loaded::Absent) << error;
    }
}

TEST_F(HostStateTest, RefusesADamagedFileAndPathsThatLeaveTheirFolder) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"format\": 1,"},
        {"another format",
         R"({"format": 2, "serviceUrl": "u", "target": "t", "root": )" + FolderText("", "") + "}"},
        {"a root with a path", StateText(FolderText("x", ""))},
        {"an item going up", StateText(FolderText("", ItemText("../x")))},
        {"an item below a sub-folder", StateText(FolderText("", ItemText("a/x")))},
        {"an absolute item", StateText(FolderText("", ItemText("/etc/passwd")))},
        {"an item named ..", StateText(FolderText("", ItemText("..")))},
        {"an empty item name", StateText(FolderText("", ItemText("")))},
        {"a folder elsewhere", StateText(FolderText("", "", FolderText("b/c", "")))},
        {"a folder named .", StateText(FolderText("", "", FolderText(".", "")))},
        {"an item of another folder",
         StateText(FolderText("", "", FolderText("a", ItemText("b/x"))))},
        {"a value of no type", StateText(FolderText("", ItemText("x", R"("n": {"blob": 1})")))},
        {"a number too large",
         StateText(FolderText("", ItemText("x", R"("n": {"number": 4294967296})")))},
        {"a currency not a number",
         StateText(FolderText("", ItemText("x", R"("n": {"currency": "1x"})")))},
    };
    for (const auto& entry : cases) {
        std::string error;
        EXPECT_EQ(LoadText(entry.text, error), HostState::Loaded::Damaged) << entry.what;
        EXPECT_FALSE(error.empty()) << entry.what;
    }
    std::string error;
    EXPECT_EQ(
        LoadText(StateText(FolderText("", ItemText("x.txt"), FolderText("a", ItemText("a/y")))),
                 error),
        HostState::Loaded::Read)
        << error;
}

// Every revision of a document sent without an answer comes back; a state written when one was
// kept ("sentHash") reads as that one.
TEST_F(HostStateTest, KeepsEveryRevisionSentWithoutAnAnswer) {
    using Sent = std::vector<synchost::SentBytes>;
    HostState state(kUrl, "classification=top");
    state.Root().items.push_back({"a.txt", NewHostMap(), {1, 2}});
    state.Root().items.back().sentUnanswered = {{"h1", "{F1}"}, {"h2", ""}};
    const HostState read = Reloaded(state);
    ASSERT_EQ(read.Root().items.size(), 1u);
    EXPECT_EQ(read.Root().items[0].sentUnanswered, (Sent{{"h1", "{F1}"}, {"h2", ""}}));

    folder_.Write(std::string(HostState::kFileName),
                  StateText(FolderText("", R"({"path": "b.txt", "size": 1, "modified": 2, )"
                                           R"("sentHash": "h0", "map": {"values": {}, )"
                                           R"("custom": {}}})")));
    HostState before("", "");
    std::string error;
    ASSERT_EQ(before.Load(folder_.Path(), error), HostState::Loaded::Read) << error;
    ASSERT_EQ(before.Root().items.size(), 1u);
    EXPECT_EQ(before.Root().items[0].sentUnanswered, (Sent{{"h0", ""}}));
}

// The journal beside the state: what a run kept since its last save, as a new run reads it.
class HostStateJournalTest : public HostStateTest {
protected:
    HostStateJournalTest() {
        HeldFolder& demo = state_.Root().folders.emplace_back(HeldFolder{"Demo", NewHostMap()});
        demo.items.push_back({"Demo/a.txt", NewHostMap(), {1, 2}});
        demo.items.push_back({"Demo/b.txt", NewHostMap(), {3, 4}});
        std::string error;
        EXPECT_TRUE(state_.Save(folder_.Path(), error)) << error;
    }

    HeldFolder& Demo() { return state_.Root().folders[0]; }
    std::string JournalPath() const { return folder_.File(".kivo-sync-host.journal"); }
    std::string StateText() const {
        return testsupport::FileBytes(folder_.File(std::string(HostState::kFileName)));
    }
    // The paths of the items of "Demo" as a new run loads the state.
    std::vector<std::string> LoadedItems(HostState::Loaded expected = HostState::Loaded::Read) {
        HostState read("", "");
        std::string error;
        EXPECT_EQ(read.Load(folder_.Path(), error), expected) << error;
        std::vector<std::string> paths;
        for (const synchost::HeldItem& item : read.Root().folders.at(0).items) {
            paths.push_back(item.path);
        }
        return paths;
    }

    HostState state_{kUrl, "classification=top"};
};

TEST_F(HostStateJournalTest, ChangesKeptAfterASaveAreReadBackWithoutAnotherSave) {
    const std::string saved = StateText();
    std::string error;
    synchost::HeldItem changed = Demo().items[0];
    changed.stamp = {10, 20};
    changed.map->SetStr(u"Quellix.FromServerETag", u"{E}");
    ASSERT_TRUE(state_.Keep(Demo(), changed, error)) << error;
    ASSERT_TRUE(state_.Keep(Demo(), synchost::HeldItem{"Demo/c.txt", NewHostMap(), {5, 6}}, error));
    ASSERT_TRUE(state_.Forget(Demo(), "Demo/b.txt", error));
    HeldFolder sub{"Demo/Sub", NewHostMap()};
    sub.map->SetStr(u"UniqueId", u"{S}");
    ASSERT_TRUE(state_.Keep(Demo(), sub, error));
    EXPECT_EQ(StateText(), saved);

    HostState read("", "");
    ASSERT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Read) << error;
    const HeldFolder& demo = read.Root().folders.at(0);
    ASSERT_EQ(demo.items.size(), 2u);
    EXPECT_EQ(demo.items[0].path, "Demo/a.txt");
    EXPECT_EQ(demo.items[0].stamp, (synchost::FileStamp{10, 20}));
    EXPECT_EQ(demo.items[0].map->Str(u"Quellix.FromServerETag"), u"{E}");
    EXPECT_EQ(demo.items[1].path, "Demo/c.txt");
    ASSERT_EQ(demo.folders.size(), 1u);
    EXPECT_EQ(demo.folders[0].map->Str(u"UniqueId"), u"{S}");

    // A save holds it all and ends the journal.
    ASSERT_TRUE(read.Save(folder_.Path(), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));
    EXPECT_EQ(LoadedItems(), (std::vector<std::string>{"Demo/a.txt", "Demo/c.txt"}));
}

// A run that loaded a journal and keeps more saves first: the journal it starts continues a
// state that holds what the old one did.
TEST_F(HostStateJournalTest, AJournalReadBackIsKeptWhenTheNextRunKeepsMore) {
    std::string error;
    ASSERT_TRUE(state_.Forget(Demo(), "Demo/a.txt", error)) << error;
    HostState next("", "");
    ASSERT_EQ(next.Load(folder_.Path(), error), HostState::Loaded::Read) << error;
    ASSERT_TRUE(next.Forget(next.Root().folders[0], "Demo/b.txt", error)) << error;
    EXPECT_EQ(LoadedItems(), std::vector<std::string>{});
}

TEST_F(HostStateJournalTest, WhatARunLeftHalfWrittenOrStaleIsPassedOver) {
    std::string error;
    ASSERT_TRUE(state_.Forget(Demo(), "Demo/a.txt", error)) << error;
    const std::string journal = testsupport::FileBytes(JournalPath());
    const std::string cut = R"({"folder":"Demo","forget":"Demo/b.t)";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"a last line cut short", journal + cut, {"Demo/b.txt"}},
        {"a head cut short", R"({"generat)", {"Demo/a.txt", "Demo/b.txt"}},
        {"the journal of an older state",
         R"({"generation":0})"
         "\n"
         R"({"folder":"Demo","forget":"Demo/b.txt"})"
         "\n",
         {"Demo/a.txt", "Demo/b.txt"}},
    };
    for (const auto& entry : cases) {
        testsupport::WriteFileBytes(JournalPath(), entry.text);
        EXPECT_EQ(LoadedItems(), entry.items) << entry.what;
    }
}

TEST_F(HostStateJournalTest, AJournalThatDoesNotFitTheStateIsDamaged) {
    std::string error;
    ASSERT_TRUE(state_.Forget(Demo(), "Demo/a.txt", error)) << error;
    const std::string head = testsupport::FileBytes(JournalPath())
                                 .substr(0, testsupport::FileBytes(JournalPath()).find('\n') + 1);
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"not JSON", "{\"folder\": \n"},
        {"an unknown folder", R"({"folder":"Elsewhere","forget":"Elsewhere/x"})"
                              "\n"},
        {"an item outside its folder",
         R"({"folder":"Demo","item":{"path":"../x","size":1,"modified":2,)"
         R"("map":{"values":{},"custom":{}}}})"
         "\n"},
        {"a folder elsewhere",
         R"({"folder":"","child":{"path":"a/b","map":{"values":{},"custom":{}}}})"
         "\n"},
        {"no change", R"({"folder":"Demo"})"
                      "\n"},
    };
    for (const auto& entry : cases) {
        testsupport::WriteFileBytes(JournalPath(), head + entry.line);
        HostState read("", "");
        EXPECT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Damaged) << entry.what;
    }
}

// Only a missing state file means a first run.
TEST_F(HostStateTest, AStateThatCannotBeReadIsNotAbsent) {
    const std::string path = folder_.File(std::string(HostState::kFileName));
    std::filesystem::create_directory(path);
    HostState read("", "");
    std::string error;
    EXPECT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Unreadable);
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    std::filesystem::remove(path);
    ASSERT_EQ(::symlink(path.c_str(), path.c_str()), 0);  // a loop
    EXPECT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Unreadable);
}

}  // namespace

// A link planted at the name of the state's new file or of its journal is replaced, never
// written through; a state file that is a link is not read.
TEST_F(HostStateJournalTest, NoLinkAtItsFilesIsFollowed) {
    testsupport::TempDirectory elsewhere;
    const std::string target = elsewhere.Write("target", "not the state's");
    const std::string stateFile = folder_.File(std::string(HostState::kFileName));
    for (const std::string& path : {stateFile + ".new", JournalPath()}) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    }
    std::string error;
    ASSERT_TRUE(state_.Forget(Demo(), "Demo/a.txt", error)) << error;
    EXPECT_EQ(LoadedItems(), std::vector<std::string>{"Demo/b.txt"});
    Demo().items.erase(Demo().items.begin());
    ASSERT_TRUE(state_.Save(folder_.Path(), error)) << error;
    EXPECT_EQ(testsupport::FileBytes(target), "not the state's");
    EXPECT_EQ(LoadedItems(), std::vector<std::string>{"Demo/b.txt"});

    // The state moved out of the folder and linked back.
    std::filesystem::rename(stateFile, elsewhere.File(std::string(HostState::kFileName)));
    ASSERT_EQ(
        ::symlink(elsewhere.File(std::string(HostState::kFileName)).c_str(), stateFile.c_str()), 0);
    HostState read("", "");
    EXPECT_EQ(read.Load(folder_.Path(), error), HostState::Loaded::Unreadable);
    EXPECT_NE(error.find("a symbolic link, not followed"), std::string::npos) << error;
}
