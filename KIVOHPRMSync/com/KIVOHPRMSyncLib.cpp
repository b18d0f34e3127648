/*
 * Describes the type library as data: its id, name, version and locale, its three classes, each
 * paired with its default interface, and those three interfaces, which add no methods.
 */
#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"

platform::TypeLibrary KIVOHPRMSyncTypeLibrary() {
    // Each interface id is taken once and used in both lists, so every class names the same
    // interface that the interface list declares.
    const IID filter = uuidof<IKIVOHPRMSyncFilter>();
    const IID fieldSet = uuidof<IKIVOHPRMFieldSetInfo>();
    const IID field = uuidof<IKIVOHPRMFieldInfo>();
    return {LIBID_KIVOHPRMSyncLib,
            u"KIVOHPRMSyncLib",
            KIVOHPRMSyncLibMajorVersion,
            KIVOHPRMSyncLibMinorVersion,
            1033,
            {{CLSID_KIVOHPRMSyncFilter, u"KIVOHPRMSyncFilter", filter},
             {CLSID_KIVOHPRMFieldSetInfo, u"KIVOHPRMFieldSetInfo", fieldSet},
             {CLSID_KIVOHPRMFieldInfo, u"KIVOHPRMFieldInfo", field}},
            {{filter, u"IKIVOHPRMSyncFilter", {}},
             {fieldSet, u"IKIVOHPRMFieldSetInfo", {}},
             {field, u"IKIVOHPRMFieldInfo", {}}}};
}
