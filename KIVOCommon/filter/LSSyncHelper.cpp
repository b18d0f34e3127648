/*
 * Converts between the repository's field names and date, number and text values and the host
 * item's typed properties. Date texts lose their "UTC", "T" and "Z" markers, are checked against
 * two ISO patterns matched on a UTF-8 copy, are read as OLE dates in the user's locale and are
 * shifted between UTC and the current time zone. The reverse path assembles a SYSTEMTIME, converts
 * local time to UTC and formats it with kUtcTextFormat. setFieldValue drives the write side,
 * asking the field for its type and display value and handing off to WriteDate, WriteNumber or
 * WriteText. The only shared state is the two function-local static patterns, built on first use.
 */
#include "KIVOCommon/filter/LSSyncHelper.h"

#include <regex>
#include <string>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/com/ComError.h"
#include "platform/com/OleConvert.h"
#include "platform/text/CodePage.h"
#include "platform/text/OleDate.h"
#include "platform/text/TimeZone.h"

namespace LSSyncHelper {
namespace {

// The year is unpadded and the other parts take two digits, with no fraction: 2024, 3, 5, 9, 7, 3
// gives "2024-03-05T09:07:03Z".
constexpr const char16_t* kUtcTextFormat = u"%hu-%.2hu-%.2huT%.2hu:%.2hu:%.2huZ";

// Field types of the host.
constexpr LONG kFieldTypeNone = 0;
constexpr LONG kFieldTypeNumber = 5;
constexpr LONG kFieldTypeDate = 6;

// The repository writes numbers in the invariant form, whatever the user's locale.
constexpr LCID kRepositoryNumberLocale = LOCALE_INVARIANT;

void RemoveAll(CStdStr& text, std::u16string_view piece) {
    // The search resumes at the erase point, so text that joins into the piece after an erase
    // stays: "UUTCTC" loses "UTC" once and becomes "UTC".
    for (std::size_t at = text.find(piece); at != std::u16string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

// The patterns run on a UTF-8 copy: the standard library has no regular expressions over
// char16_t.
bool MatchesWhole(const std::regex& pattern, const CStdStr& text) {
    // regex_match must cover the whole text, so the first pattern's lack of "$" makes no
    // difference.
    return std::regex_match(platform::Utf16ToUtf8(text), pattern);
}

const std::regex& IsoWithoutFraction() {
    // Any count of digits per part is accepted, so "2024-3-5T9:7:3Z" matches here.
    static const std::regex pattern(R"(^\d+\-\d+\-\d+T\d+\:\d+\:\d+Z)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

const std::regex& IsoWithFraction() {
    // Fixed widths, with a fraction of any length, an empty one included: "2024-03-05T09:07:03.Z"
    // matches.
    static const std::regex pattern(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d*Z$)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

// The DATE of `text` read in the user's locale.
bool TextToDate(const CStdStr& text, DATE& date) {
    _variant_t value(text.c_str());
    // Converted in place; a text that is no date leaves `date` untouched.
    if (FAILED(VariantChangeType(&value, &value, 0, VT_DATE))) {
        return false;
    }
    date = value.date;
    return true;
}

// The local time of a UTC DATE.
bool UtcDateToLocal(DATE utc, DATE& local) {
    SYSTEMTIME utcTime{};
    SYSTEMTIME localTime{};
    // A null zone means the current one, and each step runs only after the one before succeeded.
    return VariantTimeToSystemTime(utc, &utcTime) &&
           SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) &&
           SystemTimeToVariantTime(&localTime, &local);
}

// Changes `value` in place to VT_DATE where it is not one.
bool ChangeToDate(_variant_t& value) {
    return value.vt == VT_DATE || SUCCEEDED(VariantChangeType(&value, &value, 0, VT_DATE));
}

// The currency symbol of `lcid`, empty when it has none.
CStdStr CurrencySymbol(LCID lcid) {
    char16_t symbol[10] = {};
    return GetLocaleInfoW(lcid, LOCALE_SCURRENCY, symbol, 10) > 0 ? CStdStr(symbol) : CStdStr();
}

// Writes a currency amount when the field's currency locale is the user's; false, writing
// nothing, for a field of another locale.
bool WriteOwnCurrency(ILSKIVOFieldInfo& field, ILSPropertyMap& item, const _bstr_t& name,
                      CStdStr display, LCID userLcid) {
    const auto fieldLcid = static_cast<LCID>(field.get_CurrencyLocaleId());
    LS_LOG_DIAG << "is a currency field - check if it is our locale:" << userLcid
                << "Field locale is " << fieldLcid;
    if (fieldLcid != userLcid) {
        return false;
    }
    const CStdStr symbol = CurrencySymbol(userLcid);
    if (!symbol.empty()) {
        // Every occurrence of the symbol goes, wherever it stands, before the invariant parse.
        RemoveAll(display, symbol);
    }
    CY amount{};
    if (FAILED(VarCyFromStr(display.c_str(), kRepositoryNumberLocale, 0, &amount))) {
        LS_LOG_DIAG << "Failed to convert number to variant:" << display;
        // This returns true although nothing is written, so WriteNumber does not retry the text as
        // a double.
        return true;
    }
    item.put_ItemVariant(name, _variant_t(amount));
    return true;
}

void WriteNumber(ILSKIVOFieldInfo& field, ILSPropertyMap& item, const _bstr_t& name,
                 CStdStr display) {
    const bool isCurrency = field.get_isCurrencyField() == VARIANT_TRUE;
    const bool isPercent = field.get_isPercentage() == VARIANT_TRUE;
    if (isPercent) {
        // A percentage is stored as a fraction: "45%" is read as 45 and written as 0.45.
        display.TrimRight(u'%');
    }
    const LCID userLcid = GetUserDefaultLCID();
    // A currency field of another locale falls through to the double path, with its symbol still
    // in the text.
    if (isCurrency && WriteOwnCurrency(field, item, name, display, userLcid)) {
        return;
    }
    double number = 0;
    const HRESULT hr = VarR8FromStr(display.c_str(), kRepositoryNumberLocale, 0, &number);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to convert string value " << display << " to double " << LogHr(hr);
        // Caught in setFieldValue, which then returns S_OK with nothing written.
        throw hr;
    }
    item.put_ItemDouble(name, isPercent ? number / 100 : number);
}

void WriteDate(ILSPropertyMap& item, const _bstr_t& name, const CStdStr& display) {
    _variant_t date;
    // The parsed date is written without zone conversion; a text that is no date writes nothing.
    if (UtcTextToLocalVariant(false, date, display)) {
        item.put_ItemDate(name, date.date);
    }
}

void WriteText(ILSPropertyMap& item, const _bstr_t& name, const CStdStr& display) {
    CStdStr local;
    // A UTC time text becomes the user's local display form. Any other text is written unchanged,
    // without trimming.
    const CStdStr& shown = ParseIsoDate(local, display) ? local : display;
    item.put_ItemStr(name, _bstr_t(shown.c_str()));
}

}  // namespace

CStdStr EncodeFieldName(const CStdStr& text) {
    CStdStr encoded;
    encoded.reserve(text.size());
    for (const char16_t c : text) {
        // Each character is mapped once, so a "-" made from "_" is not expanded again: "a-b_c"
        // gives "a----b-c".
        if (c == u'-') {
            encoded += u"----";
        } else {
            encoded += c == u'_' ? u'-' : c;
        }
    }
    return encoded;
}

bool ParseIsoDate(CStdStr& out, const CStdStr& text) {
    CStdStr trimmed(text);
    trimmed.Trim();
    RemoveAll(trimmed, u"UTC");
    // Set before the match so that the false path hands back the cleaned text.
    out = trimmed;
    bool fraction = false;
    if (!MatchesWhole(IsoWithoutFraction(), trimmed)) {
        if (!MatchesWhole(IsoWithFraction(), trimmed)) {
            return false;
        }
        fraction = true;
    }
    // "2024-03-05T09:07:03.123Z" becomes "2024-03-05 09:07:03" before the locale read. "T" and "Z"
    // turn into spaces, and everything from the first "." is dropped.
    ReplaceCharWithSpace(trimmed, u'T');
    if (fraction) {
        trimmed = trimmed.Split(u".").front();
    }
    ReplaceCharWithSpace(trimmed, u'Z');
    try {
        DATE date = 0;
        SYSTEMTIME utc{};
        if (!TextToDate(trimmed, date) || !VariantTimeToSystemTime(date, &utc)) {
            return false;
        }
        SYSTEMTIME local{};
        // A time the zone cannot convert is shown as the UTC time.
        const bool isLocal = SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
        out = FormatDateTimeShort(isLocal ? local : utc);
        return true;
    } catch (...) {
        return false;
    }
}

bool UtcTextToLocalVariant(bool toLocal, VARIANT& out, const CStdStr& text) {
    try {
        CStdStr cleaned(text);
        RemoveAll(cleaned, u"UTC");
        ReplaceCharWithSpace(cleaned, u'T');
        ReplaceCharWithSpace(cleaned, u'Z');
        DATE date = 0;
        if (!TextToDate(cleaned, date)) {
            return false;
        }
        if (toLocal && !UtcDateToLocal(date, date)) {
            date = 0;
        }
        const _variant_t value(date, VT_DATE);
        // VariantCopy clears `out` first, so `out` must already hold a valid VARIANT, such as one
        // prepared by VariantInit.
        return SUCCEEDED(VariantCopy(&out, &value));
    } catch (...) {
        return false;
    }
}

bool SystemTimesToSharePointDateString(const SYSTEMTIME& datePart, const SYSTEMTIME& timePart,
                                       bool isLocal, CStdStr& out) {
    // Field order follows SYSTEMTIME: year, month, day of week and day come from the date part,
    // and hour, minute, second and milliseconds from the time part.
    SYSTEMTIME time{datePart.wYear, datePart.wMonth,  datePart.wDayOfWeek, datePart.wDay,
                    timePart.wHour, timePart.wMinute, timePart.wSecond,    timePart.wMilliseconds};
    if (isLocal) {
        SYSTEMTIME utc{};
        if (!TzSpecificLocalTimeToSystemTime(nullptr, &time, &utc)) {
            LS_LOG_ERROR << "Failed to convert to local time";
            out.clear();
            return false;
        }
        time = utc;
    }
    // Milliseconds and day of week are left out of the text.
    out.Format(kUtcTextFormat, time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
               time.wSecond);
    return true;
}

CStdStr ReceiptDateToSharePointString(DATE date) {
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(date, &time)) {
        LS_LOG_ERROR << "VariantTimeToSystemTime failed for receiptDate: " << std::to_string(date);
        return CStdStr();
    }
    CStdStr text;
    // The same SYSTEMTIME supplies both date and time, and isLocal false keeps it as UTC.
    if (!SystemTimesToSharePointDateString(time, time, false, text)) {
        LS_LOG_ERROR << "SystemTimesToSharePointDateString failed for receiptDate: "
                     << std::to_string(date);
        return CStdStr();
    }
    return text;
}

bool VariantToUtcString(CStdStr& out, _variant_t datePart, _variant_t timePart) {
    SYSTEMTIME date{};
    SYSTEMTIME time{};
    // When the date part fails, the time part is never converted and the result is false.
    bool converted = ChangeToDate(datePart) && VariantTimeToSystemTime(datePart.date, &date);
    if (converted && !ChangeToDate(timePart)) {
        // DATE 0.0 has time of day 00:00:00, and only its time fields are used.
        timePart = _variant_t(0.0, VT_DATE);
    }
    converted = converted && VariantTimeToSystemTime(timePart.date, &time);
    datePart.Clear();
    timePart.Clear();
    // The assembled moment is local, so it is converted to UTC before formatting.
    return converted && SystemTimesToSharePointDateString(date, time, true, out);
}

bool IsDocumentMessageClass(ILSPropertyMap* item) {
    const CStdStr messageClass =
        LSPropertyHelpers::getStrProp(item, NamedProperties::TagMessageClassUpper, CStdStr());
    const CStdStr before = LSPropertyHelpers::getStrProp(
        item, NamedProperties::QuellixBeforeFormRegionClass, CStdStr());
    const bool documentClass =
        messageClass.starts_with(u"IPM.Document") || messageClass.starts_with(u"IPM.Post.KIVO.Doc");
    return documentClass && !before.starts_with(u"IPM.Post");
}

HRESULT setFieldValue(ILSKIVOFieldInfo* field, ILSPropertyMap* item, const CStdStr& value) {
    return GuardedCall("LSSyncHelper::setFieldValue", __FILE__, __LINE__, [&] {
        // Checked before the pointers, so an empty value gives S_OK even with null arguments.
        if (value.empty()) {
            return S_OK;
        }
        if (field == nullptr || item == nullptr) {
            // _com_issue_error throws a _com_error carrying E_POINTER.
            _com_issue_error(E_POINTER);
        }
        const ILSKIVOFieldInfoPtr fieldHolder(field);
        const ILSPropertyMapPtr itemHolder(item);
        if (field->get_FieldType() == kFieldTypeNone) {
            return S_OK;
        }
        // The property name is the encoded display name, so a display name "Due_Date" writes the
        // property "Due-Date".
        const _bstr_t name(EncodeFieldName(CStdStr(field->get_DisplayName())).c_str());
        const CStdStr display(field->get_DisplayFieldValue(_bstr_t(value.c_str())));
        const LONG type = field->get_FieldType();
        if (type == kFieldTypeDate) {
            WriteDate(*item, name, display);
        } else if (type == kFieldTypeNumber) {
            try {
                WriteNumber(*field, *item, name, display);
            } catch (...) {
                // Any exception of the number path, a failed parse included, ends with S_OK and
                // nothing written.
                return S_OK;
            }
        } else if (type >= 1 && type <= 4) {
            WriteText(*item, name, display);
        } else {
            // Types below 0 or above 6 are only logged, and S_OK is still returned.
            LS_LOG_ERROR << "LSSyncHelper::setFieldValue"
                         << "Unexpected return: " << LogHr(E_FAIL);
        }
        return S_OK;
    });
}

CStdStr FormatDateTime(DATE date) {
    SYSTEMTIME time{};
    VariantTimeToSystemTime(date, &time);  // a failure leaves every field 0
    // The "T" separator goes in through %s.
    return FormatString(u"%hu-%.2hu-%.2hu%s%.2hu:%.2hu:%.2hu", time.wYear, time.wMonth, time.wDay,
                        u"T", time.wHour, time.wMinute, time.wSecond);
}

int ReplaceCharWithSpace(CStdStr& text, char16_t character) {
    int replaced = 0;
    for (auto& c : text) {
        if (c == character) {
            c = u' ';
            ++replaced;
        }
    }
    return replaced;
}

FILETIME AddToFileTime(const FILETIME& value, const FILETIME& offset) {
    // Both FILETIMEs are read as single counts of 100 nanoseconds, so the offset is a duration in
    // that unit, such as 10,000,000 for one second.
    return platform::FileTimeFromTicks(platform::FileTimeTicks(value) +
                                       platform::FileTimeTicks(offset));
}

}  // namespace LSSyncHelper
