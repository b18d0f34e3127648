/*
 * Checks the host type library file against the generated header: its name, LIBID and version must
 * match, and its primary filter interface must list 24 members at fixed slots, with dispatch IDs
 * counting from 1. The second test builds a dual object whose dispatch type information comes from
 * that interface. It shows that name lookup fails with TYPE_E_LIBNOTREGISTERED until the file is
 * registered in a temporary registry, and that names resolve afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostapi/KIVOSyncBasicsLib.h"
#include "platform/comserver/DispatchImpl.h"
#include "platform/comserver/PlainObject.h"
#include "platform/comserver/TypeLibraryLoader.h"
#include "platform/comserver/TypeLibraryRegistration.h"
#include "platform/text/CodePage.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestComClass.h"

namespace {

// Converted from UTF-8 once, during static initialisation; both tests read and register this same
// file.
const std::u16string kHostFile = platform::Utf8ToUtf16(LS_HOST_TYPE_LIBRARY_FILE);

// A dual interface whose dispatch type information is the filter's primary interface's.
class HostDispatchObject
    : public platform::ObjectRoot,
      public platform::DispatchImpl<ITestDual, uuidof<ILSSyncFilter2>(), LIBID_KIVOSyncBasicsLib,
                                    KIVOSyncBasicsLibMajorVersion, KIVOSyncBasicsLibMinorVersion> {
public:
    // Both entries lead to the ITestDual base, so asking for IDispatch, as the second test does,
    // gets the dual interface itself.
    static std::span<const platform::InterfaceEntry<HostDispatchObject>> InterfaceMap() {
        using Map = platform::InterfaceMap<HostDispatchObject>;
        static constexpr platform::InterfaceEntry<HostDispatchObject> map[] = {
            Map::Entry<ITestDual>(), Map::Entry<IDispatch, ITestDual>()};
        return map;
    }
    HRESULT Dual(LONG* which) override {
        *which = 3;
        return S_OK;
    }
};

TEST(HostTypeLibrary, DescribesThePrimaryInterfaceInSlotOrder) {
    const auto library = platform::ReadTypeLibraryFile(kHostFile);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->name, u"KIVOSyncBasicsLib");
    EXPECT_EQ(library->libid, LIBID_KIVOSyncBasicsLib);
    EXPECT_EQ(library->majorVersion, KIVOSyncBasicsLibMajorVersion);
    EXPECT_EQ(library->minorVersion, KIVOSyncBasicsLibMinorVersion);
    const platform::DispatchInterface* primary = library->FindInterface(uuidof<ILSSyncFilter2>());
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->name, u"ILSSyncFilter2");
    ASSERT_EQ(primary->members.size(), 24u);
    const struct {
        std::size_t slot;
        const char16_t* name;
    } slots[] = {{0, u"SetSyncStartPointByString"},
                 {17, u"UpdateFolder"},
                 {18, u"SetCurrentProfileName"},
                 {19, u"AllowsDuplicateNames"},
                 {23, u"GetFieldSetInfo"}};
    for (const auto& s : slots) {
        EXPECT_EQ(primary->members[s.slot].name, s.name);
    }
    // Every member's DISPID is its slot plus one; for example slot 17, UpdateFolder, must have id
    // 18.
    for (std::size_t slot = 0; slot < primary->members.size(); ++slot) {
        EXPECT_EQ(primary->members[slot].id, static_cast<DISPID>(slot + 1));
    }
}

TEST(HostTypeLibrary, DispatchNamesOnceTheHostLibraryIsRegistered) {
    testsupport::TempRegistry registry;
    testsupport::TestModule module({}, std::nullopt, u"/opt/test/module.so");
    void* created = nullptr;
    ASSERT_EQ(platform::PlainObject<HostDispatchObject>::Create(module, IID_IDispatch, &created),
              S_OK);
    IDispatch* dispatch = static_cast<IDispatch*>(created);
    char16_t name[] = u"GetFilterNames";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    // Without a registered library the lookup fails; the later successful call shows that this
    // failure is not kept by the object.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), TYPE_E_LIBNOTREGISTERED);

    const auto library = platform::ReadTypeLibraryFile(kHostFile);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(
        platform::RegisterTypeLibrary(*library, kHostFile, platform::RegistrationScope::Machine),
        S_OK);
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    // By the slot-plus-one rule, id 14 is the member in slot 13.
    EXPECT_EQ(id, 14);
    // Drops the one reference that Create handed out.
    dispatch->Release();
}

}  // namespace
