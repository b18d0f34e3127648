/*
 * Checks records out, undoes checkouts and asks whether a record is checked out, all through the
 * record service at `_serviceUrl`. Each entry point reads the record uri from the item's
 * QuellixFromServerFileId property and answers E_FAIL without contacting the service when it is
 * empty. Checkout and undo post a form naming a service action, while the status check sends a
 * query for the single RecordIsCheckedOut property. raw_IsCheckedOut only converts the answer of
 * get_IsCheckedOut to a one-byte boolean.
 */
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

// The item's record uri; a failed read is raised as a COM error. An empty one is logged as
// `missingLine`.
CStdStr ReadRecordUri(ILSPropertyMap* item, const char* missingLine) {
    // A null item is thrown as E_POINTER instead of being dereferenced.
    if (item == nullptr) {
        throw E_POINTER;
    }
    const CStdStr uri(item->GetItemStr(NamedProperties::QuellixFromServerFileId));
    // The empty uri is still returned; each caller turns it into E_FAIL, and `missingLine` lets
    // the log name which operation failed.
    if (uri.empty()) {
        LS_LOG_ERROR << missingLine;
    }
    return uri;
}

// Posts the service action `action` of the record `uri` as a form; see CheckoutRecord.
HRESULT PostServiceAction(const char16_t* action, const CStdStr& uri, const CStdStr& serviceUrl,
                          ILSShutdownInformerPtr informer, const char* failureLine,
                          CStdStr& replyText) {
    // Only a plain decimal goes into the form: any other text could add fields to it.
    ParseRecordUri(uri);
    // For action "Checkout" and uri "42" the body is "ServiceActions=Checkout&Uri=42".
    const CStdStr body = FormatString(u"ServiceActions=%s&Uri=%s", action, uri);
    // The request is kept outside the call so its response text can still be read after a failure.
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request, u"POST", FormatString(u"%s/Record?format=json", serviceUrl),
        _variant_t(body.c_str()), ServiceApiContentMode::Form, std::move(informer));
    // `replyText` is written only on failure and is left untouched on success.
    if (FAILED(hr)) {
        replyText = KIVOHPRMSyncFilterImpl::GetResponseText(request);
        LS_LOG_ERROR << failureLine << uri << " Response:" << replyText;
    }
    return hr;
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::raw_Checkout(ILSPropertyMap* item) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_Checkout", __FILE__, __LINE__, [&] {
        LS_LOG_DIAG << "KIVOHPRMSyncFilterImpl::raw_Checkout";
        const CStdStr uri = ReadRecordUri(
            item, "unable to locate QuellixFromServerFileId property for document to checkout");
        if (uri.empty()) {
            return E_FAIL;
        }
        // The reply text is discarded here because PostServiceAction has already logged it.
        CStdStr reply;
        return CheckoutRecord(uri, _serviceUrl, _shutdownInformer, reply);
    });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_Checkin(ILSPropertyMap* /*item*/) {
    return E_NOTIMPL;
}

// Unlike get_IsCheckedOut, this checks the out pointer before any work is done.
HRESULT KIVOHPRMSyncFilterImpl::raw_IsCheckedOut(ILSPropertyMap* item, boolean* checkedOut) {
    if (checkedOut == nullptr) {
        return E_POINTER;
    }
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = get_IsCheckedOut(item, &answer);
    if (SUCCEEDED(hr)) {
        *checkedOut = answer == VARIANT_FALSE ? 0 : 0xFF;
    }
    return hr;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_CancelCheckout(ILSPropertyMap* item) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_CancelCheckout", __FILE__, __LINE__, [&] {
        LS_LOG_DIAG << "KIVOHPRMSyncFilterImpl::raw_CancelCheckout";
        const CStdStr uri = ReadRecordUri(
            item,
            "unable to locate QuellixFromServerFileId property for document to cancel  checkout");
        if (uri.empty()) {
            return E_FAIL;
        }
        CStdStr reply;
        return UndoCheckoutRecord(uri, _serviceUrl, _shutdownInformer, reply);
    });
}

// Both reads default to an empty string, so a user missing on both sides counts as equal and gives
// false.
bool KIVOHPRMSyncFilterImpl::CheckoutUserDiffers(USHORT index, ILSPropertyMap* item) {
    const CStdStr local =
        LSPropertyHelpers::getStrProp(item, NamedProperties::OwsCheckoutUser, CStdStr());
    const CStdStr listed =
        GetItemProperty(index, CStdStr(NamedProperties::OwsCheckoutUser), CStdStr());
    return local != listed;
}

HRESULT KIVOHPRMSyncFilterImpl::get_IsCheckedOut(ILSPropertyMap* item, VARIANT_BOOL* checkedOut) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::get_IsCheckedOut", __FILE__, __LINE__, [&] {
        const CStdStr uri = ReadRecordUri(item,
                                          "unable to locate QuellixFromServerFileId property for "
                                          "document to check if can checkout");
        if (uri.empty()) {
            return E_FAIL;
        }
        // Called only for its check, since the uri is placed into the request path next; its
        // result is not used.
        ParseRecordUri(uri);
        Json::Value reply;
        Json::Reader reader;
        // For uri "42" the request is
        // "<serviceUrl>/Record/42?properties=RecordIsCheckedOut&format=json".
        const HRESULT hr =
            CallServiceApi(FormatString(u"%s/Record/%s?properties=RecordIsCheckedOut&format=json",
                                        _serviceUrl, uri),
                           reply, reader, _shutdownInformer);
        // A failed call is thrown rather than returned, so it leaves the lambda the same way as
        // the other errors.
        if (FAILED(hr)) {
            throw hr;
        }
        // A reply without exactly one usable record is logged and thrown as E_INVALIDARG.
        const Json::Value* record = SingleResult(reply);
        if (record == nullptr) {
            LS_LOG_ERROR << "Unable to determine results of RecordIsCheckedOut query for uri: "
                         << uri;
            throw E_INVALIDARG;
        }
        *checkedOut = GetJsonValueBool(JsonMember(*record, "RecordIsCheckedOut")) ? VARIANT_TRUE
                                                                                  : VARIANT_FALSE;
        return S_OK;
    });
}

// Posts the "Checkout" action; on failure `replyText` receives the service's response.
HRESULT KIVOHPRMSyncFilterImpl::CheckoutRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                               ILSShutdownInformerPtr informer,
                                               CStdStr& replyText) {
    return PostServiceAction(u"Checkout", uri, serviceUrl, std::move(informer),
                             "Failed to checkout record: ", replyText);
}

// Same as CheckoutRecord but posts "UndoCheckout", which releases the checkout.
HRESULT KIVOHPRMSyncFilterImpl::UndoCheckoutRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                                   ILSShutdownInformerPtr informer,
                                                   CStdStr& replyText) {
    return PostServiceAction(u"UndoCheckout", uri, serviceUrl, std::move(informer),
                             "Failed to undo checkout for record: ", replyText);
}
