#pragma once
// The library's COM module: its object map, AppID, registrar scripts and type library
// KIVOHPRMSyncLib. One process-wide instance, TheModule, is made by a static initialiser.

#include <string>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/comserver/ComModule.h"
#include "platform/system/ResourceModule.h"

// The id of the module's string that holds the project's name, "KIVOHPRMSync".
constexpr UINT IDS_PROJNAME = 100;

class CKIVOHPRMSyncModule : public platform::ComModule {
public:
    explicit CKIVOHPRMSyncModule(std::vector<platform::ObjectEntry> objects = ObjectMap());

    // The classes, in the order in which they are registered and looked up.
    static std::vector<platform::ObjectEntry> ObjectMap();
    // "{574E32D1-0638-481E-BF1D-90F72E2F5B97}".
    static const CStdStr& GetAppId();
    // This library's own module: its file, and its own string table with IDS_PROJNAME.
    static HINSTANCE OwnInstance();

    // The file of the module instance (GetModuleInstanceHandle).
    std::u16string ModulePath() const override;

protected:
    // "APPID" = GetAppId() for every script.
    void AddCommonRGSReplacements(platform::Registrar& registrar) override;
    // The AppID script (REGISTRY resource 101).
    HRESULT UpdateRegistryAppId(bool doRegister, platform::RegistrationScope scope) override;
};

extern CKIVOHPRMSyncModule TheModule;
