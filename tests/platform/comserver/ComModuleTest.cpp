/*
 * Tests the COM server module TestModule, which serves two classes backed by TestObject plus a
 * type library. The tests cover class object caching, the conditions that let DllCanUnloadNow
 * return S_OK, aggregation through the factory, swapping the resource module, and registration via
 * DllRegisterServer, DllUnregisterServer and DllInstall. The fixture's TempRegistry holds a
 * temporary registry, so every test writes into it. The fixture's destructor checks that each test
 * has released all of its objects. Registration results are compared as dumped key and value lines
 * of SOFTWARE\Classes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/IClassFactory.h"
#include "platform/comserver/ComModule.h"
#include "platform/text/CodePage.h"
#include "platform/text/Locale.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestComClass.h"

namespace {

using platform::ObjectEntry;
using platform::RegistrationScope;
using testsupport::CLSID_TestObject;
using testsupport::RegistryDump;
using testsupport::TempRegistry;
using testsupport::TestModule;
using testsupport::TestObject;
using Lines = std::vector<std::string>;

// A second class id, registered by kOtherScript. Its entry also creates TestObject.
constexpr CLSID kOtherClass = platform::GuidOf("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C21}");

// %MODULE% is replaced by the module path. NoRemove keeps the shared CLSID key when unregistering,
// while ForceRemove deletes the class key whole before it is written again.
constexpr std::u16string_view kTestScript =
    uR"(HKCR
{
    Test.Object.1 = s 'TestObject Class'
    NoRemove CLSID
    {
        ForceRemove {A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20} = s 'TestObject Class'
        {
            InprocServer32 = s '%MODULE%'
        }
    }
}
)";
constexpr std::u16string_view kOtherScript =
    uR"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C21} = s 'Other'
    }
}
)";

// The module file's path holds a quote, which must reach the registry as it is.
constexpr char16_t kModulePath[] = u"/opt/test's/module.so";

// Dump lines list a key alone or as "key|name=value", with @ for the default value. The CLSID and
// Test.Object.1 lines come from the two scripts. The Interface and TypeLib lines, with HELPDIR set
// to the module's directory, come from the type library. The order matters: the foreign-key test
// inserts at index 7.
const Lines kRegistered = {
    "CLSID",
    "CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}",
    "CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}|@=TestObject Class",
    "CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}\\InprocServer32",
    "CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}\\InprocServer32|@=/opt/test's/module.so",
    "CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C21}",
    "CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C21}|@=Other",
    "Interface",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}|@=ITestDual",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\ProxyStubClsid",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\ProxyStubClsid|@="
    "{00020424-0000-0000-C000-000000000046}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\ProxyStubClsid32",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\ProxyStubClsid32|@="
    "{00020424-0000-0000-C000-000000000046}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\TypeLib",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\TypeLib|@="
    "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C03}\\TypeLib|Version=1.0",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}|@=ITestOther",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\ProxyStubClsid",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\ProxyStubClsid|@="
    "{00020424-0000-0000-C000-000000000046}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\ProxyStubClsid32",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\ProxyStubClsid32|@="
    "{00020424-0000-0000-C000-000000000046}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\TypeLib",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\TypeLib|@="
    "{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}",
    "Interface\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C05}\\TypeLib|Version=1.0",
    "Test.Object.1",
    "Test.Object.1|@=TestObject Class",
    "TypeLib",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0|@=TestLib",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\0",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\0\\win32",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\0\\win32|@=/opt/test's/module.so",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\FLAGS",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\FLAGS|@=0",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\HELPDIR",
    "TypeLib\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C10}\\1.0\\HELPDIR|@=/opt/test's",
};
// What unregistering leaves: the keys no script may remove.
const Lines kUnregistered = {"CLSID", "Interface", "TypeLib"};

// Dumps the classes subtree under the given root, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
Lines Classes(HKEY root) {
    return RegistryDump(root, u"SOFTWARE\\Classes");
}

class ComModuleTest : public ::testing::Test {
protected:
    ~ComModuleTest() override { EXPECT_EQ(TestObject::Alive(), 0); }

    // Every call returns a new reference to the factory, which the caller must Release.
    IClassFactory* Factory() {
        void* factory = nullptr;
        EXPECT_EQ(module_.DllGetClassObject(CLSID_TestObject, uuidof<IClassFactory>(), &factory),
                  S_OK);
        return static_cast<IClassFactory*>(factory);
    }

    // Declared before module_ so it is built first and destroyed last, keeping every registration
    // inside the temporary registry.
    TempRegistry registry_;
    TestModule module_{{ObjectEntry::For<TestObject>(CLSID_TestObject, kTestScript),
                        ObjectEntry::For<TestObject>(kOtherClass, kOtherScript)},
                       testsupport::TestTypeLibrary(),
                       kModulePath};
};

TEST_F(ComModuleTest, ClassObjectIsMadeOnceAndMakesObjects) {
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    void* again = nullptr;
    // Asking again, even for IUnknown, must return the same cached factory.
    ASSERT_EQ(module_.DllGetClassObject(CLSID_TestObject, IID_IUnknown, &again), S_OK);
    EXPECT_EQ(again, static_cast<IUnknown*>(factory)) << "the cached factory";
    static_cast<IUnknown*>(again)->Release();

    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, uuidof<ITestSecond>(), &object), S_OK);
    LONG which = 0;
    static_cast<ITestSecond*>(object)->Second(&which);
    EXPECT_EQ(which, 2);
    static_cast<ITestSecond*>(object)->Release();
    // out is preset to a non-null value so the check below can see a failed CreateInstance reset
    // it to null.
    object = &which;
    EXPECT_EQ(factory->CreateInstance(nullptr, uuidof<IClassFactory>(), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    factory->Release();

    // Two failures: an unknown class id gives CLASS_E_CLASSNOTAVAILABLE, and a known class asked
    // for an interface its factory lacks gives E_NOINTERFACE. Both must null the out pointer.
    const struct {
        CLSID clsid;
        IID iid;
        HRESULT expected;
    } failures[] = {
        {platform::GuidOf("{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C29}"), uuidof<IClassFactory>(),
         CLASS_E_CLASSNOTAVAILABLE},
        {CLSID_TestObject, uuidof<ITestFirst>(), E_NOINTERFACE},
    };
    for (const auto& f : failures) {
        void* none = &which;
        EXPECT_EQ(module_.DllGetClassObject(f.clsid, f.iid, &none), f.expected);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(module_.DllGetClassObject(CLSID_TestObject, uuidof<IClassFactory>(), nullptr),
              E_POINTER);
}

TEST_F(ComModuleTest, UnloadWaitsForObjectsLocksAndFactoriesNotForTheCache) {
    // No factory has been handed out yet, so the module may unload.
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK);
    IClassFactory* factory = Factory();
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE) << "a client holds the factory";
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
    // A server lock outlives the factory reference that took it.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE) << "an object and a lock live";
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE) << "a lock lives";

    // The factory comes back from the cache, so LockServer(FALSE) drops the same lock counter.
    factory = Factory();
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    // The module keeps its own references to cached factories, but those do not keep it loaded.
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK) << "only the cached factories are left";
    EXPECT_EQ(module_.GetLockCount(), 0);
}

TEST_F(ComModuleTest, FactoryAggregatesOnlyForIUnknown) {
    IClassFactory* factory = Factory();
    IUnknown* outer = factory;  // any object will do as the outer one here
    void* inner = outer;
    // With an outer object, only IUnknown may be requested. Anything else gives
    // CLASS_E_NOAGGREGATION and a null out pointer.
    EXPECT_EQ(factory->CreateInstance(outer, uuidof<ITestFirst>(), &inner), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    // The pointer returned is the inner object's own unknown, which counts independently, so it is
    // released directly.
    ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, &inner), S_OK);
    EXPECT_EQ(TestObject::Alive(), 1);
    static_cast<IUnknown*>(inner)->Release();
    factory->Release();
}

TEST_F(ComModuleTest, ResourceInstanceIsExchanged) {
    platform::ResourceModule first(u"/opt/first.dll");
    platform::ResourceModule second(u"/opt/second.dll");
    EXPECT_EQ(module_.GetResourceInstance(), nullptr);
    // Each Set returns the module it replaced, starting from null.
    EXPECT_EQ(module_.SetResourceInstance(&first), nullptr);
    EXPECT_EQ(module_.SetResourceInstance(&second), &first);
    EXPECT_EQ(module_.GetResourceInstance(), &second);
}

TEST_F(ComModuleTest, RegistersClassesAndTypeLibraryAndRemovesThemAgain) {
    // Locale 1031 is set so the test can check that registration leaves the thread locale as it
    // found it.
    ASSERT_TRUE(SetThreadLocale(1031));
    ASSERT_EQ(module_.DllRegisterServer(), S_OK);
    EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), kRegistered);
    EXPECT_EQ(GetThreadLocale(), 1031u) << "the locale of the registration is switched back";

    // Again over a stale key of the class and beside another class.
    HKEY stale = nullptr;
    // A stale subkey under the class key must vanish on re-registering, because the script marks
    // the class key ForceRemove.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Classes\\CLSID\\{A0C1E1F0-5B7E-4C57-9F0A-1D0E6A0B7C20}"
                              u"\\LocalServer32",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stale, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(stale);
    // A foreign class under the NoRemove CLSID key must survive both registering and
    // unregistering.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID\\{Foreign}", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &stale, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(stale);
    ASSERT_EQ(module_.DllRegisterServer(), S_OK);
    Lines expected = kRegistered;
    // Index 7 follows the seven CLSID lines of the two classes, since "{Foreign}" sorts after the
    // "{A0..." names and before "Interface".
    expected.insert(expected.begin() + 7, "CLSID\\{Foreign}");
    EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), expected);

    ASSERT_EQ(module_.DllUnregisterServer(), S_OK);
    // Only the NoRemove parents and the foreign key remain.
    EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE),
              (Lines{"CLSID", "CLSID\\{Foreign}", "Interface", "TypeLib"}));
    EXPECT_EQ(GetThreadLocale(), 1031u);
    // Machine registration never touches the current user's classes.
    EXPECT_EQ(Classes(HKEY_CURRENT_USER), Lines{});
}

TEST_F(ComModuleTest, InstallRegistersPerUserForExactlyUser) {
    const struct {
        const char16_t* commandLine;
        bool perUser;
    } cases[] = {
        {u"USER", true},   {u"user", true}, {u"uSeR", true},  {u"users", false},
        {u"user ", false}, {u"", false},    {nullptr, false},
    };
    // Only "user", in any letter case and with nothing else, selects per-user registration. Null,
    // empty and near matches fall back to the machine.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine == nullptr ? "null" : platform::Utf16ToUtf8(c.commandLine));
        ASSERT_EQ(module_.DllInstall(TRUE, c.commandLine), S_OK);
        EXPECT_EQ(Classes(HKEY_CURRENT_USER), c.perUser ? kRegistered : Lines{});
        EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), c.perUser ? Lines{} : kRegistered);
        // The switch held for that call only.
        ASSERT_EQ(module_.DllRegisterServer(), S_OK);
        EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), kRegistered);

        // DllInstall(FALSE) unregisters in the scope chosen by the same command line, and
        // DllUnregisterServer then clears the machine.
        ASSERT_EQ(module_.DllInstall(FALSE, c.commandLine), S_OK);
        ASSERT_EQ(module_.DllUnregisterServer(), S_OK);
        EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), kUnregistered);
        // Per-user install leaves the NoRemove keys in HKCU. The machine path never creates any
        // there.
        EXPECT_EQ(Classes(HKEY_CURRENT_USER), c.perUser ? kUnregistered : Lines{});
        // Deleting both hive files starts the next case from an empty registry.
        registry_.RemoveFile(registry_.UserFile());
        registry_.RemoveFile(registry_.MachineFile());
    }
}

TEST_F(ComModuleTest, FailingInstallRemovesWhatItWrote) {
    // The second class's script has a text value with no quoted text, so it fails to parse.
    TestModule failing({ObjectEntry::For<TestObject>(CLSID_TestObject, kTestScript),
                        ObjectEntry::For<TestObject>(kOtherClass, u"HKCR { Broken = s }")},
                       testsupport::TestTypeLibrary(), kModulePath);
    // A failing install undoes everything it wrote. Only CLSID stays, because its script marks it
    // NoRemove.
    EXPECT_EQ(failing.DllInstall(TRUE, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), Lines{"CLSID"});

    // Registering alone leaves what it wrote before the failure.
    EXPECT_EQ(failing.DllRegisterServer(), DISP_E_EXCEPTION);
    // Seven is the number of lines kTestScript alone contributes to kRegistered, so nothing of the
    // type library was written.
    EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE).size(), 7u);
    // Unregistering goes on past the broken script and answers its failure.
    EXPECT_EQ(failing.DllUnregisterServer(), DISP_E_EXCEPTION);
    // After unregistering, again only the NoRemove CLSID key remains.
    EXPECT_EQ(Classes(HKEY_LOCAL_MACHINE), Lines{"CLSID"});
}

}  // namespace
