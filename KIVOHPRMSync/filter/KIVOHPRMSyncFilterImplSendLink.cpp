// The send-link reference file of a listed record, the record id and revision of an item whose
// properties the user edits, and the host's extensions pointer. Everything is read from the
// item's properties and the repository's database information; nothing is sent.

#include <cstddef>
#include <string_view>
#include <utility>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

constexpr const char16_t* kUriProperty = u"HPRM-Uri";
constexpr const char16_t* kUrlProperty = u"HPRM-Url";
constexpr const char16_t* kTitleProperty = u"HPRM-RecordTitle";
constexpr const char16_t* kRevisionProperty = u"HPRM-RecordRevisionNumber";

constexpr const char16_t* kSendLinkText =
    u"[TRIM Context Reference]\nDB=%s\nDBName=%s\nType=6\nTypeName=Record\nItems=1\nURL=%s\n"
    u"[Item1]\nURI=%s\nURL=%s";
constexpr std::u16string_view kSendLinkExtension = u".tr5";
// The longest file name that file systems take, in bytes of UTF-8.
constexpr std::size_t kMaxFileNameBytes = 255;

CStdStr ItemText(ILSPropertyMap* item, const char16_t* name) {
    return LSPropertyHelpers::getStrProp(item, name, CStdStr());
}

// The value without line breaks, which would add lines (another section) to the file.
CStdStr OneLine(CStdStr value) {
    std::erase_if(value, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    return value;
}

// The bytes of the UTF-8 form of the character at `text[at]`, and its UTF-16 units.
std::pair<std::size_t, std::size_t> Utf8Size(std::u16string_view text, std::size_t at) {
    const char16_t c = text[at];
    if (c < 0x80) {
        return {1, 1};
    }
    if (c < 0x800) {
        return {2, 1};
    }
    const bool pair = c >= 0xD800 && c < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
                      text[at + 1] < 0xE000;
    return pair ? std::pair<std::size_t, std::size_t>{4, 2}
                : std::pair<std::size_t, std::size_t>{3, 1};
}

// `name` and `extension`, the name cut in whole characters so that the file name fits.
CStdStr FittingFileName(const CStdStr& name, std::u16string_view extension) {
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < extension.size();) {
        const auto [size, units] = Utf8Size(extension, at);
        bytes += size;
        at += units;
    }
    std::size_t end = 0;
    while (end < name.size()) {
        const auto [size, units] = Utf8Size(name, end);
        if (bytes + size > kMaxFileNameBytes) {
            break;
        }
        bytes += size;
        end += units;
    }
    CStdStr file(name.substr(0, end));
    file.append(extension);
    return file;
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::get_pExtensionsCalls(IUnknown** extensionsCalls) {
    if (extensionsCalls != nullptr) {
        IUnknownPtr held = _extensionsCalls;
        *extensionsCalls = held.Detach();
    }
    return S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::put_pExtensionsCalls(IUnknown* extensionsCalls) {
    _extensionsCalls = extensionsCalls;
    return S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_CreateSendLinkFiletext(ILSPropertyMap* repositoryMap,
                                                           LONG /*unused*/, ILSPropertyMap* item,
                                                           BSTR* text, BSTR* fileName) {
    return GuardedCall(
        "KIVOHPRMSyncFilterImpl::raw_CreateSendLinkFiletext", __FILE__, __LINE__, [&] {
            if (text == nullptr || fileName == nullptr) {
                return E_POINTER;
            }
            const auto [id, name] = GetDatabaseIdAndName(repositoryMap);
            const CStdStr uri = ItemText(item, kUriProperty);
            const CStdStr url = ItemText(item, kUrlProperty);
            const CStdStr title = ItemText(item, kTitleProperty);
            if (uri.empty() || url.empty() || title.empty()) {
                LS_LOG_DIAG << "could not find item info";
                throw E_FAIL;
            }
            ParseRecordUri(uri);
            const CStdStr link = OneLine(url);
            const CStdStr content =
                FormatString(kSendLinkText, OneLine(id), OneLine(name), link, uri, link);
            const CStdStr file = FittingFileName(MakeValidFileName(title), kSendLinkExtension);
            *text = content.AllocSysString();
            *fileName = file.AllocSysString();
            return S_OK;
        });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetDocumentId(ILSPropertyMap* item, BSTR* documentId) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_GetDocumentId", __FILE__, __LINE__, [&] {
        if (documentId == nullptr) {
            return E_POINTER;
        }
        *documentId = ItemText(item, kUriProperty).AllocSysString();
        return S_OK;
    });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetDocumentVersion(ILSPropertyMap* item, BSTR* version) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_GetDocumentVersion", __FILE__, __LINE__, [&] {
        if (version == nullptr) {
            return E_POINTER;
        }
        *version = ItemText(item, kRevisionProperty).AllocSysString();
        return S_OK;
    });
}
