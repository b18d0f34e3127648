#include "synchost/UploadOutcome.h"

#include "hostapi/ILSSyncFilter.h"
#include "hostapi/PropertyNames.h"
#include "synchost/SyncContext.h"

namespace synchost {

UploadOutcome UploadOutcomeOf(HRESULT hr, const HostPropertyMap& map) {
    if (SUCCEEDED(hr)) {
        return UploadOutcome::Made;
    }
    if (hr == LS_E_GONE_FROM_SERVER) {
        return UploadOutcome::Gone;
    }
    const std::u16string issue = TextOf(&map, PropertyNames::QuellixSyncIssueType);
    if (issue == u"CONFLICT") {
        return UploadOutcome::Conflict;
    }
    if (issue == u"DUPLICATE" || map.Bool(PropertyNames::KIVOUploadRefused).value_or(0) != 0) {
        return UploadOutcome::Refused;
    }
    return UploadOutcome::Unanswered;
}

void ClearUploadMarks(HostPropertyMap& map) {
    map.SetStr(PropertyNames::QuellixSyncIssueType, u"");
    map.SetStr(PropertyNames::QuellixSyncIssueMessage, u"");
    map.SetBool(PropertyNames::KIVOUploadRefused, 0);
}

}  // namespace synchost
