#include "synchost/SyncDriver.h"

#include "hostapi/ILSNeedsShutdownInfo.h"
#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/FolderPasses.h"
#include "synchost/ServiceUserInfo.h"

namespace synchost {
namespace {

// The main folder's location: the service URL, ";" and the target.
std::string MainLocation(const HostState& state) {
    return EscapedForLocation(state.ServiceUrl()) + ";" + state.Target();
}

}  // namespace

SyncDriver::SyncDriver(ILSSyncFilter2* filter, ILSShutdownInformer* informer, HostState& state,
                       SyncReport& report)
    : context_(filter, informer, state, report) {}

void SyncDriver::Run(bool firstRun) {
    if (firstRun) {
        context_.KeepNothingUntilListed();
    }
    if (context_.Open()) {
        // Made before anything is asked of the service: a file that goes missing from here on
        // was removed while the run went on, maybe by a removal under way.
        MassDeletionGuard guard(context_, allowMassDelete_);
        Sync(guard, firstRun);
    }
    context_.Save();
}

void SyncDriver::Sync(MassDeletionGuard& guard, bool firstRun) {
    if (!StartSync(firstRun)) {
        return;
    }
    if (MainFolderPass()) {
        context_.Save();
        FolderPasses(context_, guard, firstRun).Sync(context_.State().Root());
    }
    if (const HRESULT hr = context_.Filter()->raw_EndSync(0, 0); FAILED(hr)) {
        context_.Report().Failed("end of the sync", "", hr, {});
    }
}

bool SyncDriver::StartSync(bool firstRun) {
    ILSSyncFilter2* filter = context_.Filter();
    if (const auto needsInformer = Side<ILSNeedsShutdownInfo>(filter)) {
        needsInformer->put_pShutdownInformer(context_.Informer());
    }
    filter->raw_SetCurrentProfileName(_bstr_t(u"kivo-sync-host"));
    HostPropertyMap* root = context_.State().Root().map;
    if (firstRun) {
        root->SetStr(PropertyNames::KIVOWebServiceURL,
                     platform::Utf8ToUtf16(context_.State().ServiceUrl()));
    }
    // A reason read after a failure is then this start's.
    root->SetStr(PropertyNames::QuellixSyncIssueMessage, u"");
    if (const HRESULT hr = filter->raw_StartSync(0, root, 0); FAILED(hr)) {
        context_.Failed("start of the sync", "", hr, root);
        return false;
    }
    return true;
}

bool SyncDriver::MainFolderPass() {
    ILSSyncFilter2* filter = context_.Filter();
    const HostState& state = context_.State();
    HostPropertyMap* root = context_.State().Root().map;
    BSTR error = nullptr;
    HRESULT hr = filter->raw_SetSyncStartPointByString(Bstr(MainLocation(state)), &error);
    const _bstr_t errorText(error, false);
    if (FAILED(hr)) {
        // A target the filter cannot read answers E_INVALIDARG, without a text.
        const std::u16string_view why = errorText.length() == 0 && hr == E_INVALIDARG
                                            ? u"--location names no record or classification"
                                            : platform::View(errorText);
        context_.Report().Failed("main folder", "", hr, why);
        return false;
    }
    hr = filter->raw_GetItemBasicProps(0, root);
    if (SUCCEEDED(hr)) {
        hr = filter->raw_SetItemProperties(0, root);
    }
    if (FAILED(hr)) {
        context_.Failed("main folder properties", "", hr, root);
        return false;
    }
    return true;
}

}  // namespace synchost
