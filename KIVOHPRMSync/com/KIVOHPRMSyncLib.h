#pragma once
// The library's own type library KIVOHPRMSyncLib (version 1.0): its three creatable classes,
// each with a dual interface of its own that adds no method to IDispatch's.

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/comserver/TypeLibrary.h"

inline constexpr GUID LIBID_KIVOHPRMSyncLib =
    platform::GuidOf("{B507E326-D045-47F6-ABCE-AAD19AE302E8}");
inline constexpr WORD KIVOHPRMSyncLibMajorVersion = 1;
inline constexpr WORD KIVOHPRMSyncLibMinorVersion = 0;

inline constexpr CLSID CLSID_KIVOHPRMSyncFilter =
    platform::GuidOf("{6364D03E-4808-421C-93A0-02B588FC99AD}");
inline constexpr CLSID CLSID_KIVOHPRMFieldSetInfo =
    platform::GuidOf("{BD8B216A-6C9E-4C7F-AAC2-0B69A1844F56}");
inline constexpr CLSID CLSID_KIVOHPRMFieldInfo =
    platform::GuidOf("{8582AD21-93EB-4F56-ABE6-89BC0565FCC4}");

class IKIVOHPRMSyncFilter;
LS_DECLARE_INTERFACE_ID(IKIVOHPRMSyncFilter, "{1855B6B8-FCC4-460B-A985-CB4D8183D02D}");
class IKIVOHPRMSyncFilter : public IDispatch {
protected:
    ~IKIVOHPRMSyncFilter() = default;
};

class IKIVOHPRMFieldSetInfo;
LS_DECLARE_INTERFACE_ID(IKIVOHPRMFieldSetInfo, "{906D001A-D76F-49B9-92C7-04BE3129A175}");
class IKIVOHPRMFieldSetInfo : public IDispatch {
protected:
    ~IKIVOHPRMFieldSetInfo() = default;
};

class IKIVOHPRMFieldInfo;
LS_DECLARE_INTERFACE_ID(IKIVOHPRMFieldInfo, "{9612975E-67EE-46CB-A8A3-D827E6D00B68}");
class IKIVOHPRMFieldInfo : public IDispatch {
protected:
    ~IKIVOHPRMFieldInfo() = default;
};

// The library as data, as the module compiles it in (locale 1033).
platform::TypeLibrary KIVOHPRMSyncTypeLibrary();
