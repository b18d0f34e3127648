/*
 * Defines the constant hooks the base sync filter asks of the HPRM filter: its name, settings
 * prefix, path separator and key property, plus start-point and naming hooks that accept every
 * start point and find no id from any name.
 */
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

#include "KIVOCommon/filter/NamedProperties.h"

KIVOHPRMSyncFilterImpl::KIVOHPRMSyncFilterImpl() {
    // A literal: the virtual GetSettingsPrefix is not in force while the constructor runs.
    InitSettings(u"HPRMSync");
}

KIVOHPRMSyncFilterImpl::~KIVOHPRMSyncFilterImpl() = default;

CStdStr KIVOHPRMSyncFilterImpl::GetFilterName() {
    return u"HPRM";
}

CStdStr KIVOHPRMSyncFilterImpl::GetSettingsPrefix() {
    // Must stay equal to the literal the constructor passes to InitSettings.
    return u"HPRMSync";
}

HRESULT KIVOHPRMSyncFilterImpl::ValidateStartPoint(const CStdStr& /*startPoint*/,
                                                   BSTR* /*errorText*/) {
    return S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::GetRemoteFileIdFromName(const CStdStr& /*name*/,
                                                        CStdStr& /*identity*/) {
    return MAPI_E_NOT_FOUND;
}

CStdStr KIVOHPRMSyncFilterImpl::GetPathSeparator() {
    return u"/";
}

HRESULT KIVOHPRMSyncFilterImpl::PrepareStartPoint(const CStdStr& /*startPoint*/) {
    return S_OK;
}

bool KIVOHPRMSyncFilterImpl::AllowsDuplicateNames() {
    return true;
}

bool KIVOHPRMSyncFilterImpl::CanAddFolders() {
    // A function-local static: the setting is read at the first call from any filter object and
    // kept for the process, so a later change of the setting is not seen.
    static const bool canAdd = GetCanAddFolders();
    return canAdd;
}

CStdStr KIVOHPRMSyncFilterImpl::GetKeyPropertyName() {
    return CStdStr(NamedProperties::QuellixFromServerFileId);
}
