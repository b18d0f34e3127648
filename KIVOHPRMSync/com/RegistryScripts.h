#pragma once
// The registrar scripts of the library (platform/comserver/RegistrarScript.h), compiled in
// under the ids of their REGISTRY resources.

#include <string_view>

// 101: the AppID script, run with "APPID"; it writes nothing.
inline constexpr std::u16string_view KIVOHPRMSyncAppIdScript = u"HKCR\n{\n}\n";

// The scripts of the classes, all of one form: the version-dependent ProgID with the CLSID,
// the version-independent ProgID naming it as the current version, and the CLSID's key with
// both ProgIDs, the in-process server "%MODULE%" (apartment-threaded), the type library and
// its version.
// 106: the sync filter, "Corvane.SyncFilter.HPRM.1".
std::u16string_view KIVOHPRMSyncFilterScript();
// 107: the field set, "KIVOHPRM.FieldSetInfo.1".
std::u16string_view KIVOHPRMFieldSetInfoScript();
// 108: the field info, "KIVOHPRM.FieldInfo.1".
std::u16string_view KIVOHPRMFieldInfoScript();
