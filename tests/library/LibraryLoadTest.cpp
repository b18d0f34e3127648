// The shared library as a host loads it: opened with dlopen by a program that links none of the
// project's libraries (so that no second copy of its process-wide state is in the process).
// The project's headers serve for types and constants only.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KIVOHPRMSync/com/DllExports.h"
#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "hostapi/ILSKIVOFieldInfo.h"
#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "hostapi/ILSSyncFilter2.h"
#include "platform/com/Guid.h"
#include "platform/com/IClassFactory.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLibrary[] = LS_LIBRARY_FILE;
constexpr char kTypeLibKey[] =
    "SOFTWARE\\Classes\\TypeLib\\{B507E326-D045-47F6-ABCE-AAD19AE302E8}\\1.0\\0\\win32]";
constexpr CLSID kUnknownClass = platform::GuidOf("{0E5C4D1A-7B83-4F0E-9A61-3C2D5E6F7A80}");

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names that the file's dynamic symbol table defines for other modules.
std::set<std::string> ExportedNames(const std::string& path) {
    const std::string bytes = ReadFile(path);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes.data());
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes.data() + header->e_shoff);
    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        const char* strings = bytes.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols =
            reinterpret_cast<const ElfW(Sym)*>(bytes.data() + sections[i].sh_offset);
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(ElfW(Sym)); ++k) {
            const unsigned binding = ELF64_ST_BIND(symbols[k].st_info);
            if (symbols[k].st_shndx != SHN_UNDEF &&
                (binding == STB_GLOBAL || binding == STB_WEAK)) {
                names.insert(strings + symbols[k].st_name);
            }
        }
    }
    return names;
}

// Each test runs in a process of its own, with its own registry, documents folder and system
// folder, whose host library is a copy of the library (the same version).
class LibraryFolders : public ::testing::Test {
protected:
    LibraryFolders() {
        char pattern[] = "/tmp/library_tests.XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fs::create_directories(folder_ / "system");
        fs::copy_file(kLibrary, folder_ / "system" / "KIVO32.dll");
        ::setenv("LS_REGISTRY_HKCU", (folder_ / "hkcu.reg").c_str(), 1);
        ::setenv("LS_REGISTRY_HKLM", (folder_ / "hklm.reg").c_str(), 1);
        ::setenv("LS_SYSTEM_DIR", (folder_ / "system").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (folder_ / "docs").c_str(), 1);
    }
    ~LibraryFolders() override { fs::remove_all(folder_); }

    std::string Machine() const { return ReadFile(folder_ / "hklm.reg"); }
    std::string User() const { return ReadFile(folder_ / "hkcu.reg"); }

    fs::path folder_;
};

template <class Function>
Function* Export(void* library, const char* name) {
    return reinterpret_cast<Function*>(::dlsym(library, name));
}

// A new sync filter from the library's class factory, one reference for the caller; null
// after a failed expectation.
ILSSyncFilter2* NewSyncFilter(void* library) {
    void* factory = nullptr;
    EXPECT_EQ(Export<decltype(DllGetClassObject)>(library, "DllGetClassObject")(
                  CLSID_KIVOHPRMSyncFilter, uuidof<IClassFactory>(), &factory),
              S_OK)
        << "served: the host library has the library's version";
    if (factory == nullptr) {
        return nullptr;
    }
    void* filter = nullptr;
    EXPECT_EQ(static_cast<IClassFactory*>(factory)->CreateInstance(
                  nullptr, uuidof<ILSSyncFilter2>(), &filter),
              S_OK);
    static_cast<IClassFactory*>(factory)->Release();
    return static_cast<ILSSyncFilter2*>(filter);
}

// The library opened for the whole test.
class LibraryLoadTest : public LibraryFolders {
protected:
    LibraryLoadTest() { handle_ = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL); }

    template <class Function>
    Function* Export(const char* name) {
        return ::Export<Function>(handle_, name);
    }

    void* handle_ = nullptr;
};

TEST_F(LibraryLoadTest, ExportsTheFiveEntryPointsOnly) {
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    const std::set<std::string> exports = {"DllCanUnloadNow", "DllGetClassObject", "DllInstall",
                                           "DllRegisterServer", "DllUnregisterServer"};
    EXPECT_EQ(ExportedNames(kLibrary), exports);
    for (const std::string& name : exports) {
        EXPECT_NE(::dlsym(handle_, name.c_str()), nullptr) << name;
    }
}

TEST_F(LibraryLoadTest, RegistersServesAndUnregisters) {
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    ASSERT_EQ(Export<decltype(DllRegisterServer)>("DllRegisterServer")(), S_OK);
    const std::string registered = Machine();
    EXPECT_NE(registered.find(std::string("[HKEY_LOCAL_MACHINE\\") + kTypeLibKey),
              std::string::npos)
        << registered;
    EXPECT_NE(registered.find(std::string("@=\"") + kLibrary + "\""), std::string::npos);
    EXPECT_NE(registered.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\"
                              "{6364D03E-4808-421C-93A0-02B588FC99AD}\\InprocServer32]"),
              std::string::npos);

    const auto getClassObject = Export<decltype(DllGetClassObject)>("DllGetClassObject");
    void* unknown = &unknown;
    EXPECT_EQ(getClassObject(kUnknownClass, uuidof<IClassFactory>(), &unknown),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(unknown, nullptr);
    ILSSyncFilter2* filter = NewSyncFilter(handle_);
    ASSERT_NE(filter, nullptr);
    VARIANT_BOOL allows = VARIANT_FALSE;
    EXPECT_EQ(filter->get_AllowsDuplicateNames(&allows), S_OK);
    EXPECT_EQ(allows, VARIANT_TRUE);
    const auto canUnloadNow = Export<decltype(DllCanUnloadNow)>("DllCanUnloadNow");
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(canUnloadNow(), S_OK);

    ASSERT_EQ(Export<decltype(DllUnregisterServer)>("DllUnregisterServer")(), S_OK);
    EXPECT_EQ(Machine().find(kTypeLibKey), std::string::npos);
    EXPECT_EQ(Machine().find("InprocServer32"), std::string::npos);
}

// The field set and the field info: registered under their ProgIDs and served.
TEST_F(LibraryLoadTest, RegistersAndServesTheFieldClasses) {
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    ASSERT_EQ(Export<decltype(DllRegisterServer)>("DllRegisterServer")(), S_OK);
    const std::string registered = Machine();
    for (const char* key : {"KIVOHPRM.FieldSetInfo.1\\CLSID]", "KIVOHPRM.FieldInfo.1\\CLSID]",
                            "CLSID\\{BD8B216A-6C9E-4C7F-AAC2-0B69A1844F56}\\InprocServer32]",
                            "CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}\\InprocServer32]"}) {
        EXPECT_NE(registered.find(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\") + key),
                  std::string::npos)
            << key;
    }

    const auto getClassObject = Export<decltype(DllGetClassObject)>("DllGetClassObject");
    const auto create = [&](REFCLSID clsid, REFIID iid) {
        void* factory = nullptr;
        EXPECT_EQ(getClassObject(clsid, uuidof<IClassFactory>(), &factory), S_OK);
        void* object = nullptr;
        EXPECT_EQ(static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, iid, &object),
                  S_OK);
        static_cast<IClassFactory*>(factory)->Release();
        return object;
    };
    auto* fieldSet = static_cast<ILSKIVOFieldSetInfo*>(
        create(CLSID_KIVOHPRMFieldSetInfo, uuidof<ILSKIVOFieldSetInfo>()));
    auto* field =
        static_cast<ILSKIVOFieldInfo*>(create(CLSID_KIVOHPRMFieldInfo, uuidof<ILSKIVOFieldInfo>()));
    ASSERT_NE(fieldSet, nullptr);
    ASSERT_NE(field, nullptr);
    LONG count = -1;
    EXPECT_EQ(fieldSet->raw_getVisibleFieldCount(&count), S_OK);
    EXPECT_EQ(count, 0) << "not loaded";
    LONG type = -1;
    EXPECT_EQ(field->raw_get_FieldType(&type), S_OK);
    EXPECT_EQ(type, 2) << "never initialised: a text";
    const auto canUnloadNow = Export<decltype(DllCanUnloadNow)>("DllCanUnloadNow");
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(fieldSet->Release(), 0u);
    EXPECT_EQ(field->Release(), 0u);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(LibraryLoadTest, InstallsForTheUser) {
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    ASSERT_EQ(Export<decltype(DllInstall)>("DllInstall")(TRUE, u"user"), S_OK);
    EXPECT_NE(User().find(std::string("[HKEY_CURRENT_USER\\") + kTypeLibKey), std::string::npos);
    EXPECT_EQ(Machine().find(kTypeLibKey), std::string::npos);
}

// The names of the entries of a folder of /proc/self.
std::set<std::string> Entries(const char* folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What a host does with the library from one of its threads: load it, register it, have a
// sync filter made and used, let it go, and unload the library once it can be unloaded.
// Done on a thread that then ends, so that nothing of that thread keeps the library mapped
// (glibc keeps a library that has thread-local objects of a live thread).
void LoadServeAndUnload(void*& library) {
    std::thread host([&library] {
#if defined(__SANITIZE_ADDRESS__)
        // What the library and the libraries it brings in (ICU's caches, the logging library's
        // flags) keep for the process is not this test's subject; once they are unloaded, the
        // leak check cannot tell whose it was.
        __lsan::ScopedDisabler unchecked;
#endif
        library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        ASSERT_EQ(Export<decltype(DllRegisterServer)>(library, "DllRegisterServer")(), S_OK);
        ILSSyncFilter2* filter = NewSyncFilter(library);
        ASSERT_NE(filter, nullptr);
        VARIANT_BOOL allows = VARIANT_FALSE;
        EXPECT_EQ(filter->get_AllowsDuplicateNames(&allows), S_OK);
        EXPECT_EQ(filter->Release(), 0u);
        EXPECT_EQ(Export<decltype(DllCanUnloadNow)>(library, "DllCanUnloadNow")(), S_OK);
    });
    host.join();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(::dlclose(library), 0) << ::dlerror();
}

// Unloaded, the library leaves nothing running or open behind it: the process lives on past
// the settings watch's period, and the library loads and serves again.
TEST_F(LibraryFolders, UnloadsWithoutATraceAndLoadsAgain) {
    // Every log switch on: the library writes a log file.
    std::ofstream(folder_ / "hkcu.reg") << "Windows Registry Editor Version 5.00\n\n"
                                           "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane "
                                           "Vantrel]\n"
                                           "\"KIVO.Log.Error\"=dword:00000001\n"
                                           "\"KIVO.Log.Diag\"=dword:00000001\n"
                                           "\"KIVO.Log.Perf\"=dword:00000001\n";
    const std::set<std::string> threads = Entries("/proc/self/task");
    const std::set<std::string> descriptors = Entries("/proc/self/fd");
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        void* library = nullptr;
        LoadServeAndUnload(library);
        EXPECT_EQ(::dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped";
        EXPECT_EQ(Entries("/proc/self/task"), threads);
        EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
        // Past the period of the settings watch, which looks at its files every second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    EXPECT_NE(Machine().find("InprocServer32"), std::string::npos);
    EXPECT_FALSE(fs::is_empty(folder_ / "docs" / "KIVO Logs"));
}

}  // namespace

namespace {

// Loaded again within the second of its last log file (whose name holds the second and the
// process), the library still logs to a file of its own and prints nothing. The names of the
// seconds to come are taken here, as an earlier load of the library would have taken one.
TEST_F(LibraryFolders, LoadedAgainAtOnceItPrintsNothing) {
    std::ofstream(folder_ / "hkcu.reg") << "Windows Registry Editor Version 5.00\n\n"
                                           "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane "
                                           "Vantrel]\n"
                                           "\"KIVO.Log.Error\"=dword:00000001\n";
    const fs::path logs = folder_ / "docs" / "KIVO Logs";
    fs::create_directories(logs);
    const std::time_t now = std::time(nullptr);
    for (std::time_t second = now; second < now + 3; ++second) {
        std::tm local{};
        localtime_r(&second, &local);
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        std::ofstream(logs / ("KIVO-HPRMSync-" + std::string(stamp) + "." +
                              std::to_string(::getpid()) + ".log"));
    }
    const fs::path errors = folder_ / "stderr";
    const int kept = ::dup(2);
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    void* library = nullptr;
    LoadServeAndUnload(library);
    ::dup2(kept, 2);
    ::close(kept);
    EXPECT_EQ(ReadFile(errors), "");
    int written = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        written += entry.path().extension() == ".log" && fs::file_size(entry.path()) > 0 ? 1 : 0;
    }
    EXPECT_EQ(written, 1) << "the library's log file";
}

}  // namespace
