/*
 * Defines the module object and what it registers: an object map of three classes, the AppID used
 * in the registrar scripts, and this library's own instance handle, which also carries the
 * project-name string.
 */
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/ModuleInstance.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncFilter.h"
#include "KIVOHPRMSync/com/KIVOHPRMSyncLib.h"
#include "KIVOHPRMSync/com/RegistryScripts.h"

// Constructed during static initialisation with the default argument ObjectMap().
CKIVOHPRMSyncModule TheModule;

CKIVOHPRMSyncModule::CKIVOHPRMSyncModule(std::vector<platform::ObjectEntry> objects)
    : ComModule(std::move(objects), KIVOHPRMSyncTypeLibrary()) {}

std::vector<platform::ObjectEntry> CKIVOHPRMSyncModule::ObjectMap() {
    // The field info (script 108), the field set (107) and the sync filter (106), in this order.
    return {
        platform::ObjectEntry::For<CKIVOHPRMFieldInfo>(CLSID_KIVOHPRMFieldInfo,
                                                       KIVOHPRMFieldInfoScript()),
        platform::ObjectEntry::For<CKIVOHPRMFieldSetInfo>(CLSID_KIVOHPRMFieldSetInfo,
                                                          KIVOHPRMFieldSetInfoScript()),
        platform::ObjectEntry::For<CKIVOHPRMSyncFilter>(CLSID_KIVOHPRMSyncFilter,
                                                        KIVOHPRMSyncFilterScript()),
    };
}

const CStdStr& CKIVOHPRMSyncModule::GetAppId() {
    static const CStdStr appId(u"{574E32D1-0638-481E-BF1D-90F72E2F5B97}");
    return appId;
}

// The lambda runs only on the first call, setting IDS_PROJNAME's text on the handle; later calls
// return the same handle.
HINSTANCE CKIVOHPRMSyncModule::OwnInstance() {
    static const HINSTANCE instance = [] {
        HINSTANCE own = OwnModuleInstance();
        own->SetString(IDS_PROJNAME, u"KIVOHPRMSync");
        return own;
    }();
    return instance;
}

std::u16string CKIVOHPRMSyncModule::ModulePath() const {
    return LSFileSystem::GetModulePath(GetModuleInstanceHandle());
}

void CKIVOHPRMSyncModule::AddCommonRGSReplacements(platform::Registrar& registrar) {
    registrar.AddReplacement(u"APPID", GetAppId());
}

// Passes the APPID replacement directly along with the AppID script.
HRESULT CKIVOHPRMSyncModule::UpdateRegistryAppId(bool doRegister,
                                                 platform::RegistrationScope scope) {
    return UpdateRegistryFromScript(KIVOHPRMSyncAppIdScript, doRegister, scope,
                                    {{u"APPID", GetAppId()}});
}
