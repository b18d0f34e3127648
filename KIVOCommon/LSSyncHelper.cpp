/*
 * Converts between the date and time texts exchanged with the server and Windows DATE and
 * SYSTEMTIME values, moving between UTC and the active time zone as needed. It also rewrites field
 * names for the repository, replaces characters with spaces and adds FILETIME offsets. The helpers
 * in the unnamed namespace do the shared steps: removing "UTC" markers, matching the two ISO
 * shapes on a UTF-8 copy, parsing text as a DATE and converting UTC to local. The public functions
 * chain them without keeping any state between calls.
 */
#include "KIVOCommon/LSSyncHelper.h"

#include <regex>
#include <string>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "platform/CodePage.h"
#include "platform/OleConvert.h"
#include "platform/OleDate.h"
#include "platform/TimeZone.h"

namespace LSSyncHelper {
namespace {

// Zero-padded year-month-day, "T", hours:minutes:seconds, "Z"; milliseconds are dropped, so month
// 3 and second 7 print as "03" and "07".
constexpr const char16_t* kUtcTextFormat = u"%hu-%.2hu-%.2huT%.2hu:%.2hu:%.2huZ";

void RemoveAll(CStdStr& text, std::u16string_view piece) {
    // After an erase the search resumes at the same position, because the characters that followed
    // have moved into it.
    for (std::size_t at = text.find(piece); at != std::u16string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

// The patterns run on a UTF-8 copy: the standard library has no regular expressions over
// char16_t.
bool MatchesWhole(const std::regex& pattern, const CStdStr& text) {
    return std::regex_match(platform::Utf16ToUtf8(text), pattern);
}

// regex_match must cover the whole text, so this accepts any digit counts but nothing after "Z".
const std::regex& IsoWithoutFraction() {
    static const std::regex pattern(R"(^\d+\-\d+\-\d+T\d+\:\d+\:\d+Z)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

// Here every field has a fixed width and the fraction may be empty, as in "…:09.Z".
const std::regex& IsoWithFraction() {
    static const std::regex pattern(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d*Z$)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

// The DATE of `text` read in the user's locale.
bool TextToDate(const CStdStr& text, DATE& date) {
    // VariantChangeType parses in place using the user's locale, so the order of day and month
    // follows that locale.
    _variant_t value(text.c_str());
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
    // Stops at the first failing call; `local` is written only by the last one.
    return VariantTimeToSystemTime(utc, &utcTime) &&
           SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) &&
           SystemTimeToVariantTime(&localTime, &local);
}

// Changes `value` in place to VT_DATE where it is not one.
bool ChangeToDate(_variant_t& value) {
    // A value that is already a DATE skips the conversion.
    return value.vt == VT_DATE || SUCCEEDED(VariantChangeType(&value, &value, 0, VT_DATE));
}

}  // namespace

// Both '-' and '_' are mapped, so the two stay distinct: "a_b-c" becomes "a-b----c". reserve is
// only a lower bound, because each '-' grows by three characters.
CStdStr EncodeFieldName(const CStdStr& text) {
    CStdStr encoded;
    encoded.reserve(text.size());
    for (const char16_t c : text) {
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
    // `out` is filled before validation, so a false result still leaves the trimmed text without
    // "UTC" in it.
    out = trimmed;
    bool fraction = false;
    if (!MatchesWhole(IsoWithoutFraction(), trimmed)) {
        if (!MatchesWhole(IsoWithFraction(), trimmed)) {
            return false;
        }
        fraction = true;
    }
    // After the spaces replace "T" and "Z", TextToDate reads "date time". Splitting at "." also
    // drops the fraction and its "Z", so the second replace then finds nothing.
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
        // If zone conversion fails, the UTC fields are formatted instead of local ones.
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
        // A failed zone conversion is not an error: the result is still a VT_DATE, with the value
        // 0.
        if (toLocal && !UtcDateToLocal(date, date)) {
            date = 0;
        }
        const _variant_t value(date, VT_DATE);
        // VariantCopy clears `out` first, so it must hold an initialised VARIANT.
        return SUCCEEDED(VariantCopy(&out, &value));
    } catch (...) {
        return false;
    }
}

bool SystemTimesToSharePointDateString(const SYSTEMTIME& datePart, const SYSTEMTIME& timePart,
                                       bool isLocal, CStdStr& out) {
    // SYSTEMTIME field order is year, month, day of week, day, hour, minute, second, milliseconds.
    // The date fields come from `datePart` and the time fields from `timePart`.
    SYSTEMTIME time{datePart.wYear, datePart.wMonth,  datePart.wDayOfWeek, datePart.wDay,
                    timePart.wHour, timePart.wMinute, timePart.wSecond,    timePart.wMilliseconds};
    if (isLocal) {
        SYSTEMTIME utc{};
        // nullptr selects the active time zone; the combined time is read as local and turned into
        // UTC.
        if (!TzSpecificLocalTimeToSystemTime(nullptr, &time, &utc)) {
            LS_LOG_ERROR << "Failed to convert to local time";
            out.clear();
            return false;
        }
        time = utc;
    }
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
    // Passing the same SYSTEMTIME for both parts with isLocal false treats `date` as UTC and
    // formats it without conversion.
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
    bool converted = ChangeToDate(datePart) && VariantTimeToSystemTime(datePart.date, &date);
    // A time part that cannot become a DATE counts as midnight (0.0). It is only considered once
    // the date part has converted.
    if (converted && !ChangeToDate(timePart)) {
        timePart = _variant_t(0.0, VT_DATE);
    }
    converted = converted && VariantTimeToSystemTime(timePart.date, &time);
    datePart.Clear();
    timePart.Clear();
    // isLocal true: the combined date and time are taken as local time and written out as UTC.
    return converted && SystemTimesToSharePointDateString(date, time, true, out);
}

CStdStr FormatDateTime(DATE date) {
    SYSTEMTIME time{};
    VariantTimeToSystemTime(date, &time);  // a failure leaves every field 0
    // Same layout as kUtcTextFormat, but with no "Z"; the "T" goes in through %s.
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

// Adds the two tick counts, so `offset` acts as a duration rather than a point in time.
FILETIME AddToFileTime(const FILETIME& value, const FILETIME& offset) {
    return platform::FileTimeFromTicks(platform::FileTimeTicks(value) +
                                       platform::FileTimeTicks(offset));
}

}  // namespace LSSyncHelper
