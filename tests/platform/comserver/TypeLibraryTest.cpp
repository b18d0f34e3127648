/*
 * Tests type library handling: JSON description files are read into TypeLibrary values and
 * malformed ones are rejected, versions are registered and unregistered in the registry, and a
 * registered path is followed when loading. It also checks that a loaded module's embedded library
 * is preferred over a file, and that dispatch name lookup works only once the library is
 * registered. Each test has fresh registry_ and folder_ members. Files are written into folder_,
 * and their UTF-8 paths are widened to UTF-16 before being passed to the platform calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/ITypeInfo.h"
#include "platform/comserver/PlainObject.h"
#include "platform/comserver/TypeLibrary.h"
#include "platform/comserver/TypeLibraryLoader.h"
#include "platform/comserver/TypeLibraryRegistration.h"
#include "platform/text/CodePage.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestComClass.h"

namespace {

using platform::RegistrationScope;
using platform::TypeLibrary;
using testsupport::LIBID_TestLib;
using testsupport::TempDirectory;
using testsupport::TempRegistry;
using testsupport::TestObject;
using Library = std::shared_ptr<const TypeLibrary>;
using Lines = std::vector<std::string>;

// Describes the same library as testsupport::TestTypeLibrary(): one coclass whose "interface" is
// ITestDual's iid, and one interface whose member "Dual" has dispid 7. The "1.0" version must read
// back as major 1, minor 0, and there is no "lcid" key.
constexpr char kDescription[] = R"({"typelib": {
    "name": "TestLib", "libid": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}", "version": "1.0",
    "coclasses": [{"name": "TestObject", "clsid": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}",
                   "interface": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}"}],
    "interfaces": [{"name": "ITestDual", "iid": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}",
                    "members": [{"name": "Dual", "dispid": 7}]}]}})";

// The platform calls take UTF-16 paths, while folder_ works in UTF-8.
std::u16string Wide(const std::string& text) {
    return platform::Utf8ToUtf16(text);
}

class TypeLibraryTest : public ::testing::Test {
protected:
    // Writes text into folder_ under name and returns the result of Write, used as the file's
    // path, widened to UTF-16.
    std::u16string WriteDescription(const std::string& name, const std::string& text) {
        return Wide(folder_.Write(name, text));
    }

    TempRegistry registry_;
    TempDirectory folder_;
};

TEST_F(TypeLibraryTest, ReadsDescriptionFiles) {
    const Library library =
        platform::ReadTypeLibraryFile(WriteDescription("test.tlb", kDescription));
    ASSERT_NE(library, nullptr);
    const TypeLibrary expected = testsupport::TestTypeLibrary();
    EXPECT_EQ(library->name, expected.name);
    EXPECT_EQ(library->libid, expected.libid);
    EXPECT_EQ(library->majorVersion, 1);
    EXPECT_EQ(library->minorVersion, 0);
    // The description has no "lcid", so the locale read back is 0.
    EXPECT_EQ(library->locale, 0u);
    ASSERT_EQ(library->coclasses.size(), 1u);
    EXPECT_EQ(library->coclasses[0].clsid, expected.coclasses[0].clsid);
    EXPECT_EQ(library->coclasses[0].defaultInterface, uuidof<ITestDual>());
    const platform::DispatchInterface* dual = library->FindInterface(uuidof<ITestDual>());
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(dual->name, u"ITestDual");
    ASSERT_EQ(dual->members.size(), 1u);
    EXPECT_EQ(dual->members[0].name, u"Dual");
    EXPECT_EQ(dual->members[0].id, 7);
    // ITestFirst is not among the described interfaces, so FindInterface returns nullptr rather
    // than some default.
    EXPECT_EQ(library->FindInterface(uuidof<ITestFirst>()), nullptr);
}

TEST_F(TypeLibraryTest, RejectsFilesThatAreNoDescription) {
    const std::string head =
        R"({"typelib": {"name": "L", "libid": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}", )";
    // Each case must be rejected, in order: not JSON, no "typelib" key, "typelib" not an object, a
    // version with no minor part, a non-numeric major, a minor of 70000, a libid that is not a
    // full GUID, no "name", an "lcid" given as text, "interfaces" as an object, an interface
    // without "iid", a member without "dispid", and a coclass without "interface".
    const std::string cases[] = {
        "not json",
        R"({"other": {}})",
        R"({"typelib": "TestLib"})",
        head + R"("version": "1"}})",
        head + R"("version": "x.0"}})",
        head + R"("version": "1.70000"}})",
        R"({"typelib": {"name": "L", "libid": "{A0C1E1F0}", "version": "1.0"}})",
        R"({"typelib": {"libid": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}", "version": "1.0"}})",
        head + R"("version": "1.0", "lcid": "en"}})",
        head + R"("version": "1.0", "interfaces": {}}})",
        head + R"("version": "1.0", "interfaces": [{"name": "I"}]}})",
        head + R"("version": "1.0", "interfaces": [{"name": "I", "iid": )"
               R"("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}", "members": [{"name": "M"}]}]}})",
        head + R"("version": "1.0", "coclasses": [{"name": "C", "clsid": )"
               R"("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}"}]}})",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(platform::ReadTypeLibraryFile(WriteDescription("bad.tlb", text)), nullptr)
            << text;
    }
    // Only name, libid and version are required; "coclasses" and "interfaces" may be left out.
    EXPECT_NE(
        platform::ReadTypeLibraryFile(WriteDescription("good.tlb", head + R"("version": "1.0"}})")),
        nullptr);
    // A file that does not exist also yields nullptr.
    EXPECT_EQ(platform::ReadTypeLibraryFile(Wide(folder_.File("missing.tlb"))), nullptr);
}

TEST_F(TypeLibraryTest, UnregisteringOneVersionKeepsTheOthers) {
    TypeLibrary second = testsupport::TestTypeLibrary();
    // The minor part 0x1f shows up as "1.1f" in the key, so version keys are written in hex.
    second.minorVersion = 0x1f;
    // With no interfaces in the second library, the Interface dump can only be empty if
    // unregistering 1.0 removed the interface keys that 1.0 added.
    second.interfaces.clear();
    ASSERT_EQ(platform::RegisterTypeLibrary(testsupport::TestTypeLibrary(), u"/opt/a/one.so",
                                            RegistrationScope::Machine),
              S_OK);
    ASSERT_EQ(platform::RegisterTypeLibrary(second, u"/opt/a/two.so", RegistrationScope::Machine),
              S_OK);
    ASSERT_EQ(
        platform::UnregisterTypeLibrary(testsupport::TestTypeLibrary(), RegistrationScope::Machine),
        S_OK);
    // Each dump line is a key path under the root, or a key path followed by "|name=value", where
    // "@" is the default value. The remaining version holds locale 0 with a win32 path, FLAGS 0,
    // and HELPDIR set to the directory of the registered file.
    EXPECT_EQ(testsupport::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\TypeLib"),
              (Lines{"{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f|@=TestLib",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\0",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\0\\win32",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\0\\win32|@=/opt/a/two.so",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\FLAGS",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\FLAGS|@=0",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\HELPDIR",
                     "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.1f\\HELPDIR|@=/opt/a"}));
    EXPECT_EQ(testsupport::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Interface"),
              Lines{});
}

TEST_F(TypeLibraryTest, LoadingFollowsTheRegisteredFile) {
    Library library;
    // Nothing is registered yet in this test's registry.
    EXPECT_EQ(platform::LoadRegisteredTypeLibrary(LIBID_TestLib, 1, 0, library),
              TYPE_E_LIBNOTREGISTERED);
    const std::u16string file = WriteDescription("test.tlb", kDescription);
    ASSERT_EQ(platform::RegisterTypeLibrary(testsupport::TestTypeLibrary(), file,
                                            RegistrationScope::Machine),
              S_OK);
    ASSERT_EQ(platform::LoadRegisteredTypeLibrary(LIBID_TestLib, 1, 0, library), S_OK);
    EXPECT_EQ(library->name, u"TestLib");
    // Only the exact version 1.0 is registered, so asking for 1.1 fails.
    EXPECT_EQ(platform::LoadRegisteredTypeLibrary(LIBID_TestLib, 1, 1, library),
              TYPE_E_LIBNOTREGISTERED)
        << "another version";
    // A failed load clears the out parameter even though it held a library from the previous call.
    EXPECT_EQ(library, nullptr);

    // The user's registration comes first; a file of another library is not the one asked for.
    const std::u16string other = WriteDescription("other.tlb", R"({"typelib": {"name": "Other",
        "libid": "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C11}", "version": "1.0"}})");
    ASSERT_EQ(platform::RegisterTypeLibrary(testsupport::TestTypeLibrary(), other,
                                            RegistrationScope::User),
              S_OK);
    // The user-scope entry is used, and its file declares another libid, so the load fails instead
    // of falling back to the machine-scope entry.
    EXPECT_EQ(platform::LoadRegisteredTypeLibrary(LIBID_TestLib, 1, 0, library),
              TYPE_E_LIBNOTREGISTERED);
    ASSERT_EQ(
        platform::RegisterTypeLibrary(testsupport::TestTypeLibrary(),
                                      Wide(folder_.File("missing.tlb")), RegistrationScope::User),
        S_OK);
    // The user-scope entry points at a missing file, which gives TYPE_E_CANTLOADLIBRARY rather
    // than "not registered".
    EXPECT_EQ(platform::LoadRegisteredTypeLibrary(LIBID_TestLib, 1, 0, library),
              TYPE_E_CANTLOADLIBRARY);
}

// While an EmbeddedTypeLibrary object exists, LoadTypeLibrary on the path its callback returns
// gives that embedded library. Once the object is destroyed, the same path is read as a file.
TEST_F(TypeLibraryTest, LibraryOfALoadedModuleComesBeforeAFile) {
    TypeLibrary embedded = testsupport::TestTypeLibrary();
    embedded.name = u"Embedded";
    // The file at the module's path holds kDescription, so reading it as a file gives the name
    // "TestLib" and not "Embedded".
    const std::u16string path = WriteDescription("module.so", kDescription);
    Library library;
    {
        const platform::EmbeddedTypeLibrary module(std::make_shared<const TypeLibrary>(embedded),
                                                   [&] { return path; });
        ASSERT_EQ(platform::LoadTypeLibrary(path, library), S_OK);
        EXPECT_EQ(library->name, u"Embedded");
    }
    ASSERT_EQ(platform::LoadTypeLibrary(path, library), S_OK);
    EXPECT_EQ(library->name, u"TestLib") << "the module is gone: the file";
    // An empty path loads nothing.
    EXPECT_EQ(platform::LoadTypeLibrary(u"", library), TYPE_E_CANTLOADLIBRARY);
}

TEST_F(TypeLibraryTest, DispatchNamesComeFromTheRegisteredLibrary) {
    // The module owns TestTypeLibrary() at "/opt/test/lib.so" but has not registered it yet, so
    // type-information calls fail until DllRegisterServer runs.
    testsupport::TestModule owner({}, testsupport::TestTypeLibrary(), u"/opt/test/lib.so");
    void* created = nullptr;
    ASSERT_EQ(platform::PlainObject<TestObject>::Create(owner, uuidof<ITestDual>(), &created),
              S_OK);
    ITestDual* dual = static_cast<ITestDual*>(created);
    char16_t name[] = u"dual";
    char16_t unknown[] = u"Nope";
    LPOLESTR names[] = {name, unknown};
    DISPID ids[2] = {0, 0};
    UINT count = 0;
    // The count is 1 even before registration, while the lookups that need the library report
    // TYPE_E_LIBNOTREGISTERED.
    ASSERT_EQ(dual->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, names, 1, 0, ids), TYPE_E_LIBNOTREGISTERED);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(dual->GetTypeInfo(0, 0, &info), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(info, nullptr);
    LONG which = 0;
    ASSERT_EQ(dual->Dual(&which), S_OK) << "direct calls work without the library";
    EXPECT_EQ(which, 3);

    ASSERT_EQ(owner.DllRegisterServer(), S_OK);
    // Lookup ignores case: "dual" finds the member "Dual" and its dispid 7.
    ASSERT_EQ(dual->GetIDsOfNames(IID_NULL, names, 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 7);
    // With two names, the second is taken as a parameter name of the first. Parameter names are
    // not kept, so "Nope" gets DISPID_UNKNOWN while the member still resolves to 7.
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 7) << "a member's parameter names are not kept";
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // A single unknown member name sets its own slot to DISPID_UNKNOWN.
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, names + 1, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    // Only IID_NULL is accepted as riid; any other iid gives DISP_E_UNKNOWNINTERFACE.
    EXPECT_EQ(dual->GetIDsOfNames(uuidof<ITestDual>(), names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);

    // The other dual interface has type information of its own.
    void* found = nullptr;
    // ITestOther resolves only its own member, "Other" with dispid 8. Names do not cross between
    // the two dual interfaces in either direction.
    ASSERT_EQ(dual->QueryInterface(uuidof<ITestOther>(), &found), S_OK);
    ITestOther* other = static_cast<ITestOther*>(found);
    char16_t otherName[] = u"Other";
    LPOLESTR otherNames[] = {otherName};
    ASSERT_EQ(other->GetIDsOfNames(IID_NULL, otherNames, 1, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 8);
    EXPECT_EQ(other->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, otherNames, 1, 0, ids), DISP_E_UNKNOWNNAME);
    // Drops the reference that QueryInterface added.
    other->Release();

    ASSERT_EQ(dual->GetTypeInfo(0, 0, &info), S_OK);
    ids[0] = 0;
    // The ITypeInfo from GetTypeInfo resolves names to the same dispid as IDispatch does.
    EXPECT_EQ(info->GetIDsOfNames(names, 1, ids), S_OK);
    EXPECT_EQ(ids[0], 7);
    info->Release();
    // GetTypeInfoCount reported 1, so 0 is the only valid index.
    EXPECT_EQ(dual->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(dual->GetTypeInfo(0, 0, nullptr), E_POINTER);
    // With no DISPATCH_ flag in wFlags, Invoke returns DISP_E_MEMBERNOTFOUND even for the known
    // dispid 7.
    EXPECT_EQ(dual->Invoke(7, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // Drops the one reference that Create handed out.
    dual->Release();
}

}  // namespace
