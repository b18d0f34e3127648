// The field's value on an item: stored by raw_applyFieldChange, read by
// raw_get_FieldValueFromMap, which takes an e-mail's value from its own message properties
// (the e-mail field table) while the item has none.

#include <string>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldInfo.h"
#include "hostapi/ILSAddressExpander.h"
#include "hostapi/ILSNamedPropertyResolver.h"
#include "platform/com/ComError.h"
#include "platform/text/OleDate.h"

namespace {

// MAPI property tags; the low 16 bits are the property's type.
constexpr ULONG PR_SUBJECT_W = 0x0037001F;
constexpr ULONG PR_SENDER_NAME_W = 0x0C1A001F;
constexpr ULONG PR_SENT_REPRESENTING_NAME_W = 0x0042001F;
// Delivery time supplies both the created and the received dates in the table below; the sent date
// comes from PR_CLIENT_SUBMIT_TIME.
constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
constexpr ULONG PR_DISPLAY_TO_W = 0x0E04001F;
constexpr ULONG PR_DISPLAY_CC_W = 0x0E03001F;
constexpr ULONG PR_DISPLAY_BCC_W = 0x0E02001F;
constexpr ULONG PR_CLIENT_SUBMIT_TIME = 0x00390040;
// The only Boolean tag in the table; ReadEmailBoolean gives it extra handling for hidden
// attachments.
constexpr ULONG PR_HASATTACH = 0x0E1B000B;
// The binary tags are read through the text getter. When the conversation id is missing,
// ReadEmailValue takes it from part of the conversation index.
constexpr ULONG PR_CONVERSATION_ID = 0x30130102;
constexpr ULONG PR_CONVERSATION_INDEX = 0x00710102;
constexpr ULONG PR_CONVERSATION_TOPIC_W = 0x0070001F;
constexpr ULONG PR_INTERNET_MESSAGE_ID_W = 0x1035001F;

// tag & kTypeMask gives the type selector used by ReadEmailValue. For example, PR_SUBJECT_W &
// 0xFFFF is 0x001F, which is kTypeText. ReadEmailBoolean keeps the high bits and swaps only these
// low bits.
constexpr ULONG kTypeMask = 0xFFFF;
constexpr ULONG kTypeText = 0x001F;
constexpr ULONG kTypeTime = 0x0040;
constexpr ULONG kTypeBoolean = 0x000B;
constexpr ULONG kTypeBinary = 0x0102;

// The named property that says a message's attachments are all hidden (PidLidSmartNoAttach).
constexpr ULONG kSmartNoAttach = 0x8514;
// The GUID part of a conversation index in hexadecimal: 32 digits after the first 12.
constexpr std::size_t kConversationGuidStart = 12;
// A conversation index of at least 44 characters yields characters 12 to 43; a shorter index is
// used whole.
constexpr std::size_t kConversationGuidLength = 32;
// The earliest year a time property is written for.
constexpr WORD kFirstTimeYear = 1601;

// Several field names share a tag: the title and subject fields both show the subject, and the
// created and received dates both show the delivery time. FillEmailFieldTagMap copies this table
// and then applies the configured alternative names.
const EmailPropertyTagMap kEmailFields = {
    {u"RecordTitle", PR_SUBJECT_W},
    {u"RecordTypedTitle", PR_SUBJECT_W},
    {u"RecordAuthor", PR_SENDER_NAME_W},
    {u"RecordDateCreated", PR_MESSAGE_DELIVERY_TIME},
    {u"RecordDateReceived", PR_MESSAGE_DELIVERY_TIME},
    {u"udf:Subject", PR_SUBJECT_W},
    {u"udf:To", PR_DISPLAY_TO_W},
    {u"udf:From", PR_SENDER_NAME_W},
    {u"udf:SentOnBehalfOf", PR_SENT_REPRESENTING_NAME_W},
    {u"udf:CC", PR_DISPLAY_CC_W},
    {u"udf:BCC", PR_DISPLAY_BCC_W},
    {u"udf:DateSent", PR_CLIENT_SUBMIT_TIME},
    {u"udf:DateReceived", PR_MESSAGE_DELIVERY_TIME},
    {u"udf:HasAttachments", PR_HASATTACH},
    {u"udf:EmailConversationId", PR_CONVERSATION_ID},
    {u"udf:ConversationIndex", PR_CONVERSATION_INDEX},
    {u"udf:ConversationTopic", PR_CONVERSATION_TOPIC_W},
    {u"udf:InternetMessageId", PR_INTERNET_MESSAGE_ID_W},
};

bool DontUseDefaultEmailCreateDate() {
    // Each of these settings is read once per process, on first use, and kept in a function-local
    // static.
    static const bool set =
        LSSetting::GetInstance().GetBool(u"HPRMSync.DontUseDefaultEmailCreateDate", false);
    return set;
}

bool ExpandEmailAddressFields() {
    static const bool set =
        LSSetting::GetInstance().GetBool(u"HPRMSync.ExpandEmailAddressFields", true);
    return set;
}

bool DistinctSentOnBehalfOf() {
    // The key is looked up exactly as spelled here; a setting stored under any other spelling is
    // not found.
    static const bool set =
        LSSetting::GetInstance().GetBool(u"HPRMSync.DistinctSentOnBahalfOf", true);
    return set;
}

bool IsAddressTag(ULONG tag) {
    // The recipient and sender display tags; only these are offered to ILSAddressExpander.
    return tag == PR_DISPLAY_TO_W || tag == PR_DISPLAY_CC_W || tag == PR_DISPLAY_BCC_W ||
           tag == PR_SENDER_NAME_W || tag == PR_SENT_REPRESENTING_NAME_W;
}

_bstr_t TagName(ULONG tag) {
    // The tag's hexadecimal text serves as the property name passed to the item's getters, so MAPI
    // tags are read through the same calls as named properties.
    return _bstr_t(ToHex(tag).c_str());
}

// The optional interface I of the item map; null when the map does not answer it. Any other
// failure of the query is thrown.
template <class I>
_com_ptr_t<I> QueryOptional(ILSPropertyMap* item) {
    void* found = nullptr;
    // The reference from QueryInterface is attached without a further AddRef, so the returned
    // pointer releases it. E_NOINTERFACE means the item lacks the feature; any other failure is
    // thrown as the bare HRESULT.
    const HRESULT hr = item->QueryInterface(uuidof<I>(), &found);
    if (hr == E_NOINTERFACE) {
        return nullptr;
    }
    if (FAILED(hr)) {
        throw hr;
    }
    return _com_ptr_t<I>(static_cast<I*>(found), false);
}

// The item's date under `name`; false when it cannot be read.
bool ReadDate(ILSPropertyMap* item, const _bstr_t& name, DATE& date) {
    // Zeroed first, so callers see 0 when the read fails.
    date = 0;
    return SUCCEEDED(item->get_ItemDate(name, &date));
}

// `date` as "yyyy-MM-ddTHH:mm:ssZ", as it stands (no zone conversion); empty for a date that
// has no calendar form or lies before 1601.
CStdStr TimeTagText(DATE date) {
    SYSTEMTIME time{};
    // A DATE with no calendar form fails VariantTimeToSystemTime, and years before 1601 are
    // dropped; both give empty text. The fields are zero-padded, and the Z is appended without any
    // zone conversion.
    if (!VariantTimeToSystemTime(date, &time) || time.wYear < kFirstTimeYear) {
        return CStdStr();
    }
    return FormatString(u"%.4hu-%.2hu-%.2huT%.2hu:%.2hu:%.2huZ", time.wYear, time.wMonth, time.wDay,
                        time.wHour, time.wMinute, time.wSecond);
}

// The item's message class in lower case begins with "ipm.note" (an e-mail's).
bool IsNoteClass(ILSPropertyMap* item) {
    CStdStr messageClass =
        LSPropertyHelpers::getStrProp(item, NamedProperties::TagMessageClassUpper, CStdStr());
    // Lowers a copy. For example, "IPM.Note.SMIME" starts with "ipm.note" and counts as an e-mail,
    // while a missing message class reads as empty and does not.
    return messageClass.MakeLower().starts_with(u"ipm.note");
}

}  // namespace

void CKIVOHPRMFieldInfo::FillEmailFieldTagMap() {
    // The fixed table goes in first, so the alternative names from the setting are applied on top
    // of it.
    EmailFieldTagMap = kEmailFields;
    LSPropertyHelpers::RenameEmailProperties(
        EmailFieldTagMap,
        LSSetting::GetInstance().GetUserString(u"HPRMSync.EmailFieldAlternativeNames", u""));
}

std::pair<ULONG, bool> CKIVOHPRMFieldInfo::FindEmailField(ILSPropertyMap* item) {
    const CStdStr name = Attribute(u"name");
    // Without a name no lookup is possible, so the error is logged and no tag is returned.
    if (name.empty()) {
        LS_LOG_ERROR << "Could not find name in _fieldInfoNameValueMap";
        return {0, false};
    }
    const bool dontUseDefault = DontUseDefaultEmailCreateDate();
    // With the setting on, RecordDateCreated is not taken from the e-mail table for items that
    // IsDocumentMessageClass rejects.
    if (!LSSyncHelper::IsDocumentMessageClass(item) && name.Equals(u"RecordDateCreated") &&
        dontUseDefault) {
        return {0, false};
    }
    // Looks up by the raw "name" attribute, so the configured alternative names must match that
    // attribute and not the property name.
    const auto found = EmailFieldTagMap.find(name);
    if (found == EmailFieldTagMap.end()) {
        return {0, false};
    }
    LS_LOG_DIAG << "Found email field by name: " << name;
    return {found->second, true};
}

void CKIVOHPRMFieldInfo::WriteValue(ILSPropertyMap* item, const CStdStr& name,
                                    const CStdStr& value) {
    // A failure is thrown out of raw_applyFieldChange's lambda, which stops the writes that would
    // follow.
    const HRESULT hr = LSPropertyHelpers::trySetStrProp(item, _bstr_t(name.c_str()), value);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "CKIVOHPRMFieldInfo::raw_applyFieldChange"
                     << "Unexpected return: " << LogHr(hr);
        throw hr;
    }
}

HRESULT CKIVOHPRMFieldInfo::raw_applyFieldChange(ILSPropertyMap* item, BSTR value, LONG /*flag*/) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_applyFieldChange", __FILE__, __LINE__, [&] {
        const CStdStr propertyName = GetPropertyName();
        CStdStr text = BstrToStdStr(value);
        LS_LOG_DIAG << "Applying field change to : " << propertyName;
        // The item is marked changed before any write, so it stays marked even when a later step
        // throws.
        markFieldAsChanged(item);

        DATE attachmentCreated = 0;
        // For the created date, the original attachment's creation date replaces the host's text
        // whenever the item has one that can be read.
        if (propertyName.Equals(u"HPRM-RecordDateCreated") &&
            ReadDate(item, NamedProperties::KIVOOriginalAttachmentCreateDate, attachmentCreated)) {
            // The creation date of the attachment the item was made from wins.
            text = LSSyncHelper::ReceiptDateToSharePointString(attachmentCreated);
            LS_LOG_DIAG << "Found earlier create date for item " << propertyName
                        << " will be set to value :" << text;
        } else {
            LS_LOG_DIAG << "Applying field " << propertyName << " value :" << text;
        }
        WriteValue(item, propertyName, text);

        // Choosing a record type by name also stores its URI under the URI property. The name is
        // already written by this point, so an unknown name or an empty URI throws E_INVALIDARG
        // after that first write.
        if (propertyName.Equals(GetContentTypePropertyName().c_str())) {
            const RecordTypeInfo* type = FindRecordTypeByName(text);
            if (type == nullptr || type->uri.empty()) {
                LS_LOG_ERROR << ": Failed to find record type with name:" << text;
                throw E_INVALIDARG;
            }
            const CStdStr uriName = GetContentTypeUriPropertyName();
            LS_LOG_DIAG << "Applying secondary field " << uriName << " value :" << type->uri;
            WriteValue(item, uriName, type->uri);
        }

        // Passes the text as it was finally written, including a replaced created date. A failure
        // here is only logged, and the change still answers S_OK.
        const HRESULT hr =
            LSSyncHelper::setFieldValue(static_cast<ILSKIVOFieldInfo*>(this), item, text);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "CKIVOHPRMFieldInfo::raw_applyFieldChange"
                         << "Unexpected return: " << LogHr(hr);
        }
        return S_OK;
    });
}

HRESULT CKIVOHPRMFieldInfo::raw_get_FieldValueFromMap(ILSPropertyMap* item, VARIANT_BOOL useDefault,
                                                      BSTR* value) {
    return GuardedCall("CKIVOHPRMFieldInfo::raw_get_FieldValueFromMap", __FILE__, __LINE__, [&] {
        RequireOut(value);
        CStdStr defaultValue;
        // The default is fetched up front through raw_get_Default and owned by a _bstr_t; a failed
        // fetch leaves it empty.
        if (useDefault != 0) {
            BSTR answered = nullptr;
            if (SUCCEEDED(raw_get_Default(&answered))) {
                defaultValue = CStdStr(_bstr_t(answered, false));
            }
        }
        const CStdStr propertyName = GetPropertyName();
        const auto read = [item](const _bstr_t& name) {
            return LSPropertyHelpers::getStrProp(item, name, CStdStr());
        };
        // Sources are tried in order: the field's own property first, then the record-type
        // fallbacks below. A folder's title always comes from the associated folder name,
        // replacing any text already found.
        CStdStr text = read(_bstr_t(propertyName.c_str()));
        if (text.empty() && propertyName == kRecordTypeUriPropertyName) {
            text = read(NamedProperties::KIVOAddFolderRecordType);
        }
        if (text.empty() && propertyName == kRecordTypePropertyName) {
            text = read(NamedProperties::OwsContentType);
        }
        const bool isTitle =
            propertyName == u"HPRM-RecordTitle" || propertyName == u"HPRM-RecordTypedTitle";
        if (_isFolder && isTitle) {
            text = read(NamedProperties::KIVOAssociatedFolderName);
        }
        LS_LOG_DIAG << "Got FieldValue from map " << propertyName << " raw value " << text;
        // A stored value is answered as it is, which skips the e-mail properties, the default, the
        // extension removal and the created-date fallback.
        if (!text.empty()) {
            *value = text.AllocSysString();
            return S_OK;
        }

        // Reached only when nothing is stored: a match in the e-mail table reads the message
        // property, and if that gives nothing the default is used.
        if (const auto [tag, found] = FindEmailField(item); found) {
            text = ReadEmailValue(item, tag);
            LS_LOG_DIAG << "Have set email property";
        }
        if (text.empty()) {
            text = defaultValue;
        }
        // Applies to e-mail values and defaults alike, on any item whose class does not start with
        // ipm.note.
        if (isTitle && !IsNoteClass(item)) {
            // A document's title loses its file extension; an e-mail's subject stays whole.
            text = RemoveExtension(text);
        }
        DATE attachmentCreated = 0;
        // The last fallback for the created date: the original attachment date, used only on items
        // that are not e-mails and only when every earlier source gave nothing.
        if (text.empty() && propertyName.Equals(u"HPRM-RecordDateCreated") &&
            ReadDate(item, NamedProperties::KIVOOriginalAttachmentCreateDate, attachmentCreated) &&
            !IsNoteClass(item)) {
            text = LSSyncHelper::ReceiptDateToSharePointString(attachmentCreated);
            LS_LOG_DIAG << "Found earlier create date for item " << propertyName
                        << " will be set to value :" << text;
        }
        *value = text.AllocSysString();
        return S_OK;
    });
}

CStdStr CKIVOHPRMFieldInfo::ReadEmailValue(ILSPropertyMap* item, ULONG tag) {
    // Each tag type is read only when the field's type can hold it. A mismatch gives empty text
    // instead of an error, as does any tag type outside the four handled here.
    switch (tag & kTypeMask) {
        case kTypeText:
            return HasType(u"String") || HasType(u"Text") ? ReadEmailText(item, tag) : CStdStr();
        case kTypeTime: {
            DATE date = 0;
            // A date of 0 counts as absent, so the default can take its place.
            if (!HasType(u"Datetime") || !ReadDate(item, TagName(tag), date) || date == 0) {
                return CStdStr();
            }
            return TimeTagText(date);
        }
        case kTypeBoolean:
            return IsBoolean() ? ReadEmailBoolean(item, tag) : CStdStr();
        case kTypeBinary: {
            if (!HasType(u"Text") && !HasType(u"String")) {
                return CStdStr();
            }
            CStdStr text;
            const HRESULT hr = LSPropertyHelpers::tryGetStrProp(item, TagName(tag), text);
            // A missing or empty conversation id falls back to the GUID digits of the conversation
            // index text; a 44-character index, for example, gives characters 12 to 43.
            if ((FAILED(hr) || text.empty()) && tag == PR_CONVERSATION_ID) {
                CStdStr index;
                if (SUCCEEDED(LSPropertyHelpers::tryGetStrProp(item, TagName(PR_CONVERSATION_INDEX),
                                                               index))) {
                    text =
                        index.size() >= kConversationGuidStart + kConversationGuidLength
                            ? CStdStr(index.substr(kConversationGuidStart, kConversationGuidLength))
                            : index;
                }
            }
            return text;
        }
        default:
            LS_LOG_ERROR << "Unexpected property type " << std::to_string(tag);
            return CStdStr();
    }
}

CStdStr CKIVOHPRMFieldInfo::ReadEmailText(ILSPropertyMap* item, ULONG tag) {
    CStdStr expanded;
    // Expansion is tried only for address tags, only with the setting on, and only on an item that
    // offers ILSAddressExpander; any failure falls back to the plain property.
    if (ExpandEmailAddressFields() && IsAddressTag(tag)) {
        if (const ILSAddressExpanderPtr expander = QueryOptional<ILSAddressExpander>(item)) {
            BSTR addresses = nullptr;
            const VARIANT_BOOL distinct = DistinctSentOnBehalfOf() ? VARIANT_TRUE : VARIANT_FALSE;
            const HRESULT hr = expander->raw_ExpandAddresses(tag, distinct, &addresses);
            // Takes ownership of the returned BSTR even when the call fails, so it is freed either
            // way.
            const _bstr_t held(addresses, false);
            if (SUCCEEDED(hr)) {
                expanded = CStdStr(held);
            }
        }
    }
    CStdStr text =
        expanded.empty() ? LSPropertyHelpers::getStrProp(item, TagName(tag), CStdStr()) : expanded;
    const CStdStr length = Attribute(u"length");
    // A positive "length" caps the text; for example, length "5" keeps the first five characters.
    // An empty length, or one that ToInt turns into zero or less, leaves the text whole.
    if (!length.empty() && ToInt(length) > 0) {
        LS_LOG_DIAG << "Truncating field value : " << text << " to " << length;
        text = text.Left(ToInt(length));
    }
    return text;
}

CStdStr CKIVOHPRMFieldInfo::ReadEmailBoolean(ILSPropertyMap* item, ULONG tag) {
    bool flag = LSPropertyHelpers::getBoolProp(item, false, TagName(tag));
    // A set PR_HASATTACH is checked against the hidden-attachments named property, so an e-mail
    // whose attachments are all hidden answers false.
    if (tag == PR_HASATTACH && flag) {
        if (const ILSNamedPropertyResolverPtr resolver =
                QueryOptional<ILSNamedPropertyResolver>(item)) {
            ULONG resolved = 0;
            if (SUCCEEDED(resolver->raw_GetNamedPropertyTag(kSmartNoAttach, &resolved))) {
                // The resolved tag with the Boolean type: true when every attachment is hidden.
                const ULONG hiddenTag = (resolved & ~kTypeMask) | kTypeBoolean;
                boolean hidden = 0;
                if (SUCCEEDED(item->get_ItemBool(TagName(hiddenTag), &hidden))) {
                    // A nonzero hidden flag turns the answer to false. When the item lacks the
                    // resolver or either read fails, the plain flag stands.
                    flag = hidden == 0;
                }
            }
        }
    }
    return flag ? u"true" : u"false";
}
