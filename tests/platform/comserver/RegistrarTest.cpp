/*
 * Tests the registrar script parser and the Registrar that applies scripts to the classes subtree
 * of the machine or the current user. Parsing turns a script into a tree of RegistrarKey values
 * holding names, removal flags, default text and named values. RegisterScript and UnregisterScript
 * parse the whole script before writing, substitute %NAME% replacements, and respect ForceRemove
 * and NoRemove. Each test runs against a temporary registry and reads results through the Machine
 * and User dumps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comserver/Registrar.h"
#include "platform/comserver/RegistrarScript.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempRegistry.h"

namespace {

using platform::KeyRemoval;
using platform::Registrar;
using platform::RegistrarKey;
using platform::RegistrationScope;
using testsupport::RegistryDump;
using testsupport::TempRegistry;
using Lines = std::vector<std::string>;

constexpr RegistrationScope kMachine = RegistrationScope::Machine;
constexpr RegistrationScope kUser = RegistrationScope::User;

class RegistrarTest : public ::testing::Test {
protected:
    static Lines Machine() { return RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"); }
    static Lines User() { return RegistryDump(HKEY_CURRENT_USER, u"SOFTWARE\\Classes"); }
    // Writes the keys of another program, which no script of the tests mentions by value.
    static void WriteForeign(std::u16string_view script) {
        ASSERT_EQ(Registrar().RegisterScript(script, kMachine), S_OK);
    }

    TempRegistry registry_;
};

TEST_F(RegistrarTest, ParsesKeysFlagsTextsAndValues) {
    std::vector<RegistrarKey> keys;
    // The script checks tolerant parsing. It has lowercase root and flag words, the long root
    // name, a doubled quote inside text, text holding "=" and braces, a tab as indentation, a
    // quoted name with a space, and a second root block.
    ASSERT_EQ(platform::ParseRegistrarScript(uR"(hkcr
{
    noremove CLSID
    {
        ForceRemove {8582AD21-93EB-4F56-ABE6-89BC0565FCC4} = s 'It''s = {here}'
        {
            VAL ThreadingModel = s 'Apartment'
            'Sub Key'
        }
    }
	Plain.Key.1
}
HKEY_CLASSES_ROOT { Second }
)",
                                             keys),
              S_OK);
    // Top-level keys from both root blocks go into one list: CLSID and Plain.Key.1 from the first,
    // Second from the second.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].name, u"CLSID");
    EXPECT_EQ(keys[0].removal, KeyRemoval::NoRemove);
    // A key with no "= s" clause has no default text.
    EXPECT_FALSE(keys[0].defaultText.has_value());
    ASSERT_EQ(keys[0].subkeys.size(), 1u);
    const RegistrarKey& clsid = keys[0].subkeys[0];
    EXPECT_EQ(clsid.name, u"{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}");
    EXPECT_EQ(clsid.removal, KeyRemoval::ForceRemove);
    EXPECT_EQ(clsid.defaultText, u"It's = {here}");
    // A VAL line becomes a named value of its key, not a subkey.
    ASSERT_EQ(clsid.values.size(), 1u);
    EXPECT_EQ(clsid.values[0].name, u"ThreadingModel");
    EXPECT_EQ(clsid.values[0].text, u"Apartment");
    ASSERT_EQ(clsid.subkeys.size(), 1u);
    EXPECT_EQ(clsid.subkeys[0].name, u"Sub Key");
    // A key with no flag gets KeyRemoval::Normal.
    EXPECT_EQ(clsid.subkeys[0].removal, KeyRemoval::Normal);
    EXPECT_EQ(keys[1].name, u"Plain.Key.1");
    EXPECT_TRUE(keys[1].subkeys.empty());
    EXPECT_EQ(keys[2].name, u"Second");
}

TEST_F(RegistrarTest, MalformedScriptsWriteNothing) {
    // The last script's first block is valid, but the whole script must still fail, which shows
    // nothing is written before parsing ends.
    const std::u16string_view scripts[] = {
        u"HKLM { Key }",                     // a root other than the classes
        u"HKCR",                             // no block
        u"HKCR { Key",                       // block not closed
        u"HKCR { Key = 'text' }",            // no type
        u"HKCR { Key = d '1' }",             // a type other than text
        u"HKCR { Key = s text }",            // text not quoted
        u"HKCR { Key = s 'text }",           // quote not closed
        u"HKCR { val Name = s 'text' }",     // a named text outside a key
        u"HKCR { Key { val = s 'text' } }",  // a named text without a name
        u"HKCR { NoRemove }",                // a flag without a key
        u"HKCR { '' }",                      // an empty name
        u"HKCR { Key = s '%UNKNOWN%' }",     // no such replacement
        u"HKCR { Key = s '50% off' }",       // "%" not closed
        u"HKCR { Good } HKCR { Bad = s }",   // a later error
    };
    // Register and unregister must both reject each script with DISP_E_EXCEPTION.
    for (const std::u16string_view script : scripts) {
        EXPECT_EQ(Registrar().RegisterScript(script, kMachine), DISP_E_EXCEPTION)
            << platform::Utf16ToUtf8(script);
        EXPECT_EQ(Registrar().UnregisterScript(script, kMachine), DISP_E_EXCEPTION);
    }
    EXPECT_EQ(Machine(), Lines{});
}

TEST_F(RegistrarTest, ReplacementValuesStayInsideTheirQuotes) {
    Registrar registrar;
    // Replacement names match regardless of case. The expected result shows %module% takes the
    // value added second.
    registrar.AddReplacement(u"MODULE", u"/opt/first/lib.so");
    registrar.AddReplacement(u"Module", u"/opt/it's here/lib.so");
    // This value contains a quote and a brace. It must be stored as literal text, not parsed as
    // script, so no Evil key appears.
    registrar.AddReplacement(u"ESCAPE", u"x' } Evil = s 'y");
    // "%%" inside quotes stands for a single "%".
    ASSERT_EQ(registrar.RegisterScript(
                  u"HKCR { Server = s '%module%' { val Rate = s '100%%' } Other = s '%ESCAPE%' }",
                  kMachine),
              S_OK);
    EXPECT_EQ(Machine(), (Lines{"Other", "Other|@=x' } Evil = s 'y", "Server",
                                "Server|@=/opt/it's here/lib.so", "Server|Rate=100%"}));
}

TEST_F(RegistrarTest, RegisterReplacesForceRemoveKeysAndUnregisterKeepsForeignOnes) {
    // Foreign content: a class under CLSID, a value and a subkey under Shared, and a Stale key
    // under Mine.
    WriteForeign(
        uR"(HKCR
{
    CLSID { {11111111-2222-3333-4444-555555555555} = s 'Foreign' }
    Shared { Foreign val Theirs = s 'kept' }
    Mine { Stale }
})");
    const std::u16string_view script =
        uR"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {8582AD21-93EB-4F56-ABE6-89BC0565FCC4} = s 'Example'
        {
            InprocServer32 = s '/opt/lib.so' { val ThreadingModel = s 'Apartment' }
        }
    }
    Shared = s 'ours' { val Ours = s 'gone' Sub }
    ForceRemove Mine { Fresh }
})";
    ASSERT_EQ(Registrar().RegisterScript(script, kMachine), S_OK);
    // ForceRemove on Mine deleted Stale before Fresh was written. Shared has no flag, so the
    // foreign value and subkey sit beside the script's own.
    const Lines registered = {
        "CLSID",
        "CLSID\\{11111111-2222-3333-4444-555555555555}",
        "CLSID\\{11111111-2222-3333-4444-555555555555}|@=Foreign",
        "CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}",
        "CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}|@=Example",
        "CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}\\InprocServer32",
        "CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}\\InprocServer32|@=/opt/lib.so",
        "CLSID\\{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}\\InprocServer32|ThreadingModel=Apartment",
        "Mine",
        "Mine\\Fresh",
        "Shared",
        "Shared|@=ours",
        "Shared|Ours=gone",
        "Shared|Theirs=kept",
        "Shared\\Foreign",
        "Shared\\Sub",
    };
    EXPECT_EQ(Machine(), registered);

    // Again, after something else wrote into the class's key: it is replaced whole.
    WriteForeign(u"HKCR { CLSID { {8582AD21-93EB-4F56-ABE6-89BC0565FCC4} { Stale } } }");
    ASSERT_EQ(Registrar().RegisterScript(script, kMachine), S_OK);
    EXPECT_EQ(Machine(), registered);

    ASSERT_EQ(Registrar().UnregisterScript(script, kMachine), S_OK);
    // Unregistering removes Mine and the class key whole, plus Shared's Ours value and Sub subkey.
    // Shared itself stays with its default text and the foreign content, and the foreign class
    // under NoRemove CLSID stays too.
    EXPECT_EQ(Machine(), (Lines{"CLSID", "CLSID\\{11111111-2222-3333-4444-555555555555}",
                                "CLSID\\{11111111-2222-3333-4444-555555555555}|@=Foreign", "Shared",
                                "Shared|@=ours", "Shared|Theirs=kept", "Shared\\Foreign"}));
    // Nothing left to remove.
    EXPECT_EQ(Registrar().UnregisterScript(script, kMachine), S_OK);
}

TEST_F(RegistrarTest, PerUserScopeWritesTheUsersClasses) {
    const std::u16string_view script = u"HKCR { Example.1 = s 'Example' }";
    // Unregistering succeeds even when the user's classes key does not exist yet.
    EXPECT_EQ(Registrar().UnregisterScript(script, kUser), S_OK);  // no classes key yet
    ASSERT_EQ(Registrar().RegisterScript(script, kUser), S_OK);
    EXPECT_EQ(User(), (Lines{"Example.1", "Example.1|@=Example"}));
    EXPECT_EQ(Machine(), Lines{});
    // Unregistering in machine scope leaves the user's keys alone.
    EXPECT_EQ(Registrar().UnregisterScript(script, kMachine), S_OK);
    EXPECT_EQ(User().size(), 2u);
    ASSERT_EQ(Registrar().UnregisterScript(script, kUser), S_OK);
    EXPECT_EQ(User(), Lines{});
}

TEST_F(RegistrarTest, FailedWriteAnswersItsHResult) {
    // Corrupts the machine hive file so that the registry write fails.
    TempRegistry::WriteFile(registry_.MachineFile(), "not a registry file");
    // The failure is reported as the registry's own error code, not DISP_E_EXCEPTION, and the
    // corrupt file is left unchanged.
    EXPECT_EQ(Registrar().RegisterScript(u"HKCR { Example.1 = s 'Example' }", kMachine),
              HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(TempRegistry::ReadFile(registry_.MachineFile()), "not a registry file");
}

}  // namespace
