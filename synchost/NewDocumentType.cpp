/*
 * Gets the filter's field set and uses it to stamp a new item's record type. An item that already
 * names a content type is left as it is. Otherwise the field set is loaded for the repository and
 * the folder, and its default type for a new document is written onto the item.
 */
#include "synchost/NewDocumentType.h"

#include "hostapi/ILSKIVOFieldSetInfo.h"
#include "hostapi/PropertyNames.h"
#include "platform/com/BstrT.h"

namespace synchost {
namespace {

// The text of a BSTR the callee allocated, which it frees.
std::u16string Taken(BSTR text) {
    const _bstr_t held(text, false);
    return std::u16string(platform::View(held));
}

HRESULT Stamp(ILSKIVOFieldSetInfo* fieldSet, HostPropertyMap* repository, HostPropertyMap* folder,
              HostPropertyMap* item) {
    BSTR named = nullptr;
    if (const HRESULT hr = fieldSet->raw_getMessageContentType(item, &named); FAILED(hr)) {
        return hr;
    }
    // A type the item already names wins, and the field set is then never loaded for the
    // repository and folder.
    if (!Taken(named).empty()) {
        return S_OK;
    }
    if (const HRESULT hr = fieldSet->raw_initializeFromReposWithAllFields(repository, folder);
        FAILED(hr)) {
        return hr;
    }
    BSTR chosen = nullptr;
    if (const HRESULT hr = fieldSet->raw_getDefaultContentTypeForFolderMessage(item, &chosen);
        FAILED(hr)) {
        return hr;
    }
    const std::u16string type = Taken(chosen);
    // An empty default means no record type fits in this folder, so the caller gets
    // kNoDocumentRecordType instead of an item stamped with nothing.
    if (type.empty()) {
        return kNoDocumentRecordType;
    }
    item->SetStr(PropertyNames::KIVOAddFolderRecordType, type);
    return S_OK;
}

}  // namespace

HRESULT StampNewDocumentType(ILSSyncFilter2* filter, HostPropertyMap* repository,
                             HostPropertyMap* folder, HostPropertyMap* item) {
    ILSKIVOFieldSetInfoPtr fieldSet;
    const HRESULT made = filter->raw_GetFieldSetInfo(0, &fieldSet);
    if (made == E_INVALIDARG || (SUCCEEDED(made) && fieldSet == nullptr)) {
        return S_OK;  // a filter without a field set: its items take no record type
    }
    if (FAILED(made)) {
        return made;
    }
    // The flag is set only around Stamp and removed whatever Stamp returns, so none of Stamp's
    // early returns leaves it on the item.
    item->SetNum(PropertyNames::QuellixBrandNewMessage, 1);
    const HRESULT hr = Stamp(fieldSet, repository, folder, item);
    item->Remove(PropertyNames::QuellixBrandNewMessage);
    return hr;
}

}  // namespace synchost
