/*
 * Exercises the exported entry points: class-object requests, unload checks and server
 * registration. Each test writes user settings into a temporary registry, sets up a host system
 * folder and captures the log. Class requests first check the host library's version against the
 * project's. A major, minor or build mismatch, a missing host or a missing version record refuses
 * every later request with E_INVALIDARG, but a differing revision passes. Registration tests
 * compare the SOFTWARE\Classes keys as dumped text lines.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/ModuleInstance.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "KIVOHPRMSync/com/DllExports.h"
#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "KIVOHPRMSync/com/RegistryScripts.h"
#include "hostapi/ILSSyncFilter2.h"
#include "platform/com/IClassFactory.h"
#include "platform/system/SystemFolders.h"
#include "platform/text/CodePage.h"
#include "platform/text/Locale.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestComClass.h"
#include "tests/support/VersionRecordFile.h"

namespace {

using testsupport::HostSystemFolder;
using testsupport::RegistryDump;
using testsupport::TempRegistry;
using Lines = std::vector<std::string>;

// A class id the module does not serve, so once the host check passes the request ends in
// CLASS_E_CLASSNOTAVAILABLE.
constexpr CLSID kUnknownClass = platform::GuidOf("{0E5C4D1A-7B83-4F0E-9A61-3C2D5E6F7A80}");

// A key appears as its path alone and a value as "path|name=data", with "@" for the default value,
// as the expectations below show.
Lines ClassesKeys(HKEY root) {
    return RegistryDump(root, u"SOFTWARE\\Classes");
}

// Needs an exact, whole-line match.
bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The settings, a log folder and the host library's folder of each test. Logging starts at the
// first class-object request, with errors on.
class DllExportsTest : public ::testing::Test {
protected:
    // The log folder lies under the temporary registry's folder, and error logging is switched on
    // with a dword of 1.
    DllExportsTest() {
        TempRegistry::WriteFile(
            registry_.UserFile(),
            testsupport::UserSettings({"\"KIVO.LogDir\"=\"" + registry_.Folder() + "/docs\"",
                                       "\"KIVO.Log.Error\"=dword:00000001"}));
    }

    // A refused request: the failure, nothing handed out.
    static HRESULT RequestClass(REFCLSID clsid, REFIID iid = uuidof<IClassFactory>()) {
        // The out pointer starts non-null, so the check below proves a refused call clears it.
        void* factory = &factory;
        const HRESULT hr = DllGetClassObject(clsid, iid, &factory);
        EXPECT_EQ(factory, nullptr);
        return hr;
    }

    // Members are built before the constructor body runs, so the settings file can be written
    // there.
    TempRegistry registry_;
    // The host library folder that the version check reads.
    HostSystemFolder host_;
    // Gathers the log lines that the tests inspect.
    testsupport::LogCapture capture_;
};

TEST_F(DllExportsTest, HostOfTheProjectsVersionIsServed) {
    host_.WriteProjectHost();
    // With the project's own host version the check passes, so an unknown class gets
    // CLASS_E_CLASSNOTAVAILABLE and not E_INVALIDARG.
    EXPECT_EQ(RequestClass(kUnknownClass), CLASS_E_CLASSNOTAVAILABLE);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(DllGetClassObject(kUnknownClass, uuidof<IClassFactory>(), nullptr), E_POINTER);
    // Neither refusal writes an error line.
    for (const auto& line : capture_.Lines()) {
        EXPECT_NE(line.severity, google::GLOG_ERROR) << line.text;
    }
}

TEST_F(DllExportsTest, FilterFactoryIsMadeOnceAndKeepsTheLibraryWhileItIsUsed) {
    host_.WriteProjectHost();
    void* first = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_KIVOHPRMSyncFilter, uuidof<IClassFactory>(), &first), S_OK);
    void* again = nullptr;
    // A second request, this time for IUnknown, returns the same cached factory pointer.
    ASSERT_EQ(DllGetClassObject(CLSID_KIVOHPRMSyncFilter, IID_IUnknown, &again), S_OK);
    EXPECT_EQ(again, first);
    // The factory object does not expose the filter's interface, so the request gets E_NOINTERFACE
    // with a cleared pointer.
    EXPECT_EQ(RequestClass(CLSID_KIVOHPRMSyncFilter, uuidof<ILSSyncFilter2>()), E_NOINTERFACE);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "while a client holds the factory";

    auto* factory = static_cast<IClassFactory*>(first);
    void* created = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, uuidof<ILSSyncFilter2>(), &created), S_OK);
    auto* filter = static_cast<ILSSyncFilter2*>(created);
    VARIANT_BOOL allows = VARIANT_FALSE;
    ASSERT_EQ(filter->get_AllowsDuplicateNames(&allows), S_OK);
    EXPECT_EQ(allows, VARIANT_TRUE);
    factory->Release();
    static_cast<IUnknown*>(again)->Release();
    // Both factory references are released, but the created filter still keeps the module loaded.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "while a filter lives";
    filter->Release();
    // The module still caches the factory, yet unloading is allowed, so the cache holds no count
    // on the module.
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "the cached factory alone keeps nothing";

    ASSERT_EQ(DllGetClassObject(CLSID_KIVOHPRMSyncFilter, uuidof<IClassFactory>(), &first), S_OK);
    factory = static_cast<IClassFactory*>(first);
    // LockServer keeps the module loaded after the factory's reference is released.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "while locked";
    ASSERT_EQ(DllGetClassObject(CLSID_KIVOHPRMSyncFilter, uuidof<IClassFactory>(), &first), S_OK);
    // The cached factory survived, so the request returns the same pointer.
    EXPECT_EQ(first, static_cast<void*>(factory));
    // The lock is dropped and then the reference from the second request is released, bringing the
    // counts back to zero.
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(DllExportsTest, HostOfAnotherRevisionIsServed) {
    FileVersion version = testsupport::ProjectVersion();
    // Only the revision field differs from the project version.
    version.revision++;
    host_.WriteHost(version);
    EXPECT_EQ(RequestClass(kUnknownClass), CLASS_E_CLASSNOTAVAILABLE);
}

// Copies the project version and applies one change to it, which builds the refused host versions.
FileVersion Changed(void (*change)(FileVersion&)) {
    FileVersion version = testsupport::ProjectVersion();
    change(version);
    return version;
}

// A kind of host that the library refuses.
struct RefusedHost {
    // Shown as the test name and in failure messages.
    const char* name;
    // Prepares the host folder for one kind of refusal.
    void (*write)(const HostSystemFolder& host);
};

// gtest calls this to print the parameter by its name.
void PrintTo(const RefusedHost& host, std::ostream* out) {
    *out << host.name;
}

class RefusedHostTest : public DllExportsTest, public ::testing::WithParamInterface<RefusedHost> {};

// Every class is refused, for good: after the host library is mended too.
TEST_P(RefusedHostTest, EveryClassIsRefusedForGood) {
    GetParam().write(host_);
    for (const CLSID& clsid : {CLSID_KIVOHPRMSyncFilter, CLSID_KIVOHPRMFieldSetInfo,
                               CLSID_KIVOHPRMFieldInfo, kUnknownClass}) {
        EXPECT_EQ(RequestClass(clsid), E_INVALIDARG);
    }
    // The project's own host is written afterwards, yet requests stay refused, so the refusal is
    // remembered.
    host_.WriteProjectHost();
    EXPECT_EQ(RequestClass(CLSID_KIVOHPRMFieldInfo), E_INVALIDARG);
    EXPECT_EQ(RequestClass(kUnknownClass), E_INVALIDARG);
}

// Five ways for the host check to fail. The last lambda turns each name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Hosts, RefusedHostTest,
    ::testing::Values(RefusedHost{"OtherBuild",
                                  [](const HostSystemFolder& host) {
                                      host.WriteHost(Changed([](FileVersion& v) { v.build++; }));
                                  }},
                      RefusedHost{"OtherMinor",
                                  [](const HostSystemFolder& host) {
                                      host.WriteHost(Changed([](FileVersion& v) { v.minor++; }));
                                  }},
                      RefusedHost{"OtherMajor",
                                  [](const HostSystemFolder& host) {
                                      // Lowers the major version, so a lower version is refused as
                                      // well as a higher one.
                                      host.WriteHost(Changed([](FileVersion& v) { v.major--; }));
                                  }},
                      RefusedHost{"NoHost", [](const HostSystemFolder&) {}},
                      RefusedHost{"NoVersion",
                                  [](const HostSystemFolder& host) {
                                      // A host file that carries no version record.
                                      host.Folder().Write("KIVO32.dll", "no version record");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DllExportsTest, FailingCheckIsLoggedServedAndRunAgain) {
    ::setenv(SystemDirectoryVariable, "relative/system", 1);
    // A relative system directory makes the check throw. The throw is logged, and the request is
    // then answered as if the check had passed.
    EXPECT_EQ(RequestClass(kUnknownClass), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_TRUE(capture_.Contains("DllGetClassObject: Caught HRESULT at interface - "));

    ::setenv(SystemDirectoryVariable, host_.Folder().Path().c_str(), 1);
    // The thrown check was not stored, so with the variable pointing at the host folder it runs
    // again and refuses the build mismatch.
    host_.WriteHost(Changed([](FileVersion& v) { v.build++; }));
    EXPECT_EQ(RequestClass(kUnknownClass), E_INVALIDARG) << "the check ran again";
    host_.WriteProjectHost();
    // The refusal is kept even after the host is fixed.
    EXPECT_EQ(RequestClass(kUnknownClass), E_INVALIDARG) << "and its result is kept";
}

TEST_F(DllExportsTest, FirstRequestMakesTheLanguageLibraryTheResourceInstance) {
    host_.WriteProjectHost();
    // No resource instance is set before the first request.
    EXPECT_EQ(TheModule.GetResourceInstance(), nullptr);
    // Even a request for an unknown class sets the resource instance, to the language library
    // whose path is checked below.
    RequestClass(kUnknownClass);
    const HINSTANCE language = TheModule.GetResourceInstance();
    ASSERT_NE(language, nullptr);
    EXPECT_TRUE(language->Path().ends_with(u"/KIVOHPRMSync32-en.dll"))
        << platform::Utf16ToUtf8(language->Path());

    platform::ResourceModule other(u"/opt/other.dll");
    TheModule.SetResourceInstance(&other);
    RequestClass(kUnknownClass);
    // The second request does not replace an instance set in between.
    EXPECT_EQ(TheModule.GetResourceInstance(), &other) << "only the first request sets it";
    // TheModule is process-wide, so the language library is put back for later tests.
    TheModule.SetResourceInstance(language);
}

TEST_F(DllExportsTest, ExportsAttachTheModuleWithItsOwnStrings) {
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // The exported handle is the module's own instance, and IDS_PROJNAME loads from the module's
    // strings.
    EXPECT_EQ(GetModuleInstanceHandle(), CKIVOHPRMSyncModule::OwnInstance());
    EXPECT_EQ(CStdStr(IDS_PROJNAME), u"KIVOHPRMSync");
}

TEST_F(DllExportsTest, UnloadWaitsForLocks) {
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // A module lock alone blocks unloading.
    TheModule.Lock();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    TheModule.Unlock();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(DllExportsTest, RegistersTheTypeLibraryForTheMachineOrTheUser) {
    // The thread locale is set before registration and checked after it, so registration must
    // leave the locale unchanged.
    ASSERT_TRUE(SetThreadLocale(1036));
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(GetThreadLocale(), 1036u);
    const Lines machine = ClassesKeys(HKEY_LOCAL_MACHINE);
    // The type library's version key, used in the checks that follow.
    const std::string version = "TypeLib\\{B507E326-D045-47F6-ABCE-AAD19AE302E8}\\1.0";
    const std::string path = platform::Utf16ToUtf8(TheModule.ModulePath());
    EXPECT_TRUE(Has(machine, version + "|@=KIVOHPRMSyncLib"));
    // The win32 entry of the type library points at the module's own path.
    EXPECT_TRUE(Has(machine, version + "\\0\\win32|@=" + path));
    // Each of the three interfaces points back to the type library.
    for (const char* iid :
         {"{1855B6B8-FCC4-460B-A985-CB4D8183D02D}", "{906D001A-D76F-49B9-92C7-04BE3129A175}",
          "{9612975E-67EE-46CB-A8A3-D827E6D00B68}"}) {
        EXPECT_TRUE(Has(machine, std::string("Interface\\") + iid +
                                     "\\TypeLib|@="
                                     "{B507E326-D045-47F6-ABCE-"
                                     "AAD19AE302E8}"))
            << iid;
    }
    // No AppID keys are written.
    EXPECT_FALSE(std::any_of(machine.begin(), machine.end(),
                             [](const std::string& line) { return line.starts_with("AppID"); }));
    // A machine registration writes nothing under the user's classes.
    EXPECT_EQ(ClassesKeys(HKEY_CURRENT_USER), Lines{});

    const std::string server = "CLSID\\{6364D03E-4808-421C-93A0-02B588FC99AD}\\InprocServer32";
    EXPECT_TRUE(Has(machine, server + "|@=" + path));

    // What is left are the keys that unregistering never removes.
    const Lines kept = {"CLSID", "Interface", "TypeLib"};
    // Unregistering removes what registration wrote, leaving only the three top-level keys.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ClassesKeys(HKEY_LOCAL_MACHINE), kept);

    // "User" selects per-user registration. "user" in lower case undoes it below, so the scope
    // word is matched regardless of case.
    ASSERT_EQ(DllInstall(TRUE, u"User"), S_OK);
    EXPECT_TRUE(Has(ClassesKeys(HKEY_CURRENT_USER), version + "\\0\\win32|@=" + path));
    EXPECT_TRUE(Has(ClassesKeys(HKEY_CURRENT_USER), server + "|@=" + path));
    EXPECT_EQ(ClassesKeys(HKEY_LOCAL_MACHINE), kept);
    ASSERT_EQ(DllInstall(FALSE, u"user"), S_OK);
    EXPECT_EQ(ClassesKeys(HKEY_CURRENT_USER), kept);
}

TEST_F(DllExportsTest, ClassScriptsWriteProgIdsAndServerKeys) {
    using testsupport::TestObject;
    // A separate module whose three entries create TestObject, so this test checks only what the
    // class scripts write.
    CKIVOHPRMSyncModule module(
        {platform::ObjectEntry::For<TestObject>(CLSID_KIVOHPRMFieldInfo, KIVOHPRMFieldInfoScript()),
         platform::ObjectEntry::For<TestObject>(CLSID_KIVOHPRMFieldSetInfo,
                                                KIVOHPRMFieldSetInfoScript()),
         platform::ObjectEntry::For<TestObject>(CLSID_KIVOHPRMSyncFilter,
                                                KIVOHPRMSyncFilterScript())});
    ASSERT_EQ(module.RegisterServer(platform::RegistrationScope::Machine), S_OK);
    const Lines lines = ClassesKeys(HKEY_LOCAL_MACHINE);
    const std::string path = platform::Utf16ToUtf8(module.ModulePath());
    const std::string filter = "CLSID\\{6364D03E-4808-421C-93A0-02B588FC99AD}";
    Lines written;
    // Keeps the lines under the filter's CLSID and under its two ProgIDs.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(written),
                 [&](const std::string& line) {
                     return line.starts_with(filter) || line.starts_with("Corvane.");
                 });
    // The full list for the filter class in dump order. It covers the CLSID key with its
    // description and the server path with apartment threading, then the ProgID, Programmable,
    // TypeLib, Version and version-independent ProgID entries, and finally both ProgID keys
    // pointing back.
    EXPECT_EQ(written, (Lines{
                           filter,
                           filter + "|@=KIVOHPRMSyncFilter Class",
                           filter + "\\InprocServer32",
                           filter + "\\InprocServer32|@=" + path,
                           filter + "\\InprocServer32|ThreadingModel=Apartment",
                           filter + "\\ProgID",
                           filter + "\\ProgID|@=Corvane.SyncFilter.HPRM.1",
                           filter + "\\Programmable",
                           filter + "\\TypeLib",
                           filter + "\\TypeLib|@={B507E326-D045-47F6-ABCE-AAD19AE302E8}",
                           filter + "\\Version",
                           filter + "\\Version|@=1.0",
                           filter + "\\VersionIndependentProgID",
                           filter + "\\VersionIndependentProgID|@=Corvane.SyncFilter.HPRM",
                           "Corvane.SyncFilter.HPRM",
                           "Corvane.SyncFilter.HPRM|@=KIVOHPRMSyncFilter Class",
                           "Corvane.SyncFilter.HPRM\\CurVer",
                           "Corvane.SyncFilter.HPRM\\CurVer|@=Corvane.SyncFilter.HPRM.1",
                           "Corvane.SyncFilter.HPRM.1",
                           "Corvane.SyncFilter.HPRM.1|@=KIVOHPRMSyncFilter Class",
                           "Corvane.SyncFilter.HPRM.1\\CLSID",
                           "Corvane.SyncFilter.HPRM.1\\CLSID|@={6364D03E-4808-421C-93A0-"
                           "02B588FC99AD}",
                       }));
    // The other two classes are checked only by sample lines.
    for (const std::string& line : {
             std::string("KIVOHPRM.FieldSetInfo|@=KIVOHPRMFieldSetInfo Class"),
             std::string("KIVOHPRM.FieldSetInfo.1\\CLSID|@={BD8B216A-6C9E-4C7F-AAC2-0B69A1844F56}"),
             std::string("CLSID\\{BD8B216A-6C9E-4C7F-AAC2-0B69A1844F56}\\ProgID|@="
                         "KIVOHPRM.FieldSetInfo.1"),
             "CLSID\\{BD8B216A-6C9E-4C7F-AAC2-0B69A1844F56}\\InprocServer32|@=" + path,
             std::string("KIVOHPRM.FieldInfo\\CurVer|@=KIVOHPRM.FieldInfo.1"),
             std::string("CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}|@=KIVOHPRMFieldInfo Class"),
             std::string("CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}\\InprocServer32|"
                         "ThreadingModel=Apartment"),
         }) {
        EXPECT_TRUE(Has(lines, line)) << line;
    }

    ASSERT_EQ(module.UnregisterServer(platform::RegistrationScope::Machine), S_OK);
    // Unregistering this module also leaves only the three top-level keys.
    EXPECT_EQ(ClassesKeys(HKEY_LOCAL_MACHINE), (Lines{"CLSID", "Interface", "TypeLib"}));
}

}  // namespace
