/*
 * Builds the registry scripts of the three classes from one template by text substitution, and
 * keeps each script for the life of the process. A script registers a versioned ProgID
 * "<ProgID>.1" that names the CLSID, and a version-independent ProgID whose CurVer points to it.
 * Under CLSID it registers the class with both ProgIDs, an apartment-threaded in-process server
 * and the type library at version 1.0.
 */
#include "KIVOHPRMSync/com/RegistryScripts.h"

#include <string>

#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "platform/comserver/TypeLibraryRegistration.h"

namespace {

// NoRemove keeps the shared CLSID key on unregistration. ForceRemove deletes an existing key and
// all its subkeys before writing it anew. %MODULE% is left for the registrar to fill in with the
// module's path.
constexpr std::u16string_view kClassScript =
    uR"(HKCR
{
    <ProgID>.1 = s '<Description>'
    {
        CLSID = s '<CLSID>'
    }
    <ProgID> = s '<Description>'
    {
        CurVer = s '<ProgID>.1'
    }
    NoRemove CLSID
    {
        ForceRemove <CLSID> = s '<Description>'
        {
            ProgID = s '<ProgID>.1'
            VersionIndependentProgID = s '<ProgID>'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '<LIBID>'
            Version = s '1.0'
        }
    }
}
)";

void ReplaceAll(std::u16string& text, std::u16string_view marker, std::u16string_view value) {
    // The search resumes after the inserted value, so a value that contains the marker is not
    // replaced again. For example, "<ProgID>" at 0 replaced by "A" continues the search at 1.
    for (auto at = text.find(marker); at != std::u16string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
}

// The script of a class with its version-independent ProgID and description.
std::u16string ClassScript(std::u16string_view progId, std::u16string_view description,
                           REFCLSID clsid) {
    std::u16string script(kClassScript);
    ReplaceAll(script, u"<ProgID>", progId);
    ReplaceAll(script, u"<Description>", description);
    ReplaceAll(script, u"<CLSID>", platform::GuidText(clsid));
    // Every class's script names the same library id, the one KIVOHPRMSyncTypeLibrary declares.
    ReplaceAll(script, u"<LIBID>", platform::GuidText(LIBID_KIVOHPRMSyncLib));
    return script;
}

}  // namespace

std::u16string_view KIVOHPRMSyncFilterScript() {
    // Built on the first call. The returned view refers to this static, so it stays valid for the
    // process.
    static const std::u16string script = ClassScript(
        u"Corvane.SyncFilter.HPRM", u"KIVOHPRMSyncFilter Class", CLSID_KIVOHPRMSyncFilter);
    return script;
}

std::u16string_view KIVOHPRMFieldSetInfoScript() {
    static const std::u16string script = ClassScript(
        u"KIVOHPRM.FieldSetInfo", u"KIVOHPRMFieldSetInfo Class", CLSID_KIVOHPRMFieldSetInfo);
    return script;
}

std::u16string_view KIVOHPRMFieldInfoScript() {
    static const std::u16string script =
        ClassScript(u"KIVOHPRM.FieldInfo", u"KIVOHPRMFieldInfo Class", CLSID_KIVOHPRMFieldInfo);
    return script;
}
