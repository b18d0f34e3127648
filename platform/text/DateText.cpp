/*
 * Parses a date, a time, or a date followed by a time from text into an OLE DATE. DateReader walks
 * a TextCursor: a first number followed by ':' starts a time. Otherwise, three numbers joined by
 * '/', '-' or '.' make a date, and an optional time may follow it. The date's field order comes
 * from a year written first, or else from the locale's short date picture. Fields the text does
 * not set keep their defaults, 1899-12-30 at midnight, before ParseDateText passes them to
 * DateFromParts.
 */
#include "platform/text/DateText.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/text/CivilTime.h"
#include "platform/text/OleDate.h"
#include "platform/text/TextCursor.h"

namespace platform {
namespace {

// Caps each number at five digits, so its value is at most 99999 and cannot overflow int.
constexpr int kMaxNumberDigits = 5;

struct Number {
    int value = 0;
    int digits = 0;
};

struct Fields {
    // When only a time is read, this date stays in place.
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool IsDateSeparator(char16_t c) {
    return c == u'/' || c == u'-' || c == u'.';
}

// A year written with one or two digits falls in 1930 to 2029.
int FullYear(const Number& year) {
    // Three or more digits are taken as written, so "099" is year 99.
    if (year.digits > 2) {
        return year.value;
    }
    // For example, "29" gives 2029 and "30" gives 1930.
    return year.value + (year.value < 30 ? 2000 : 1900);
}

// Positions of day, month and year in the locale's short date picture.
struct DateOrder {
    int day;
    int month;
    int year;
};

// Ranks the positions FindPictureField gives for d, M and y after sorting. A picture with d before
// M before y gives day 0, month 1, year 2.
DateOrder OrderOf(const LocaleInfo& locale) {
    const std::u16string_view picture(locale.shortDate);
    std::array<std::pair<std::size_t, char16_t>, 3> places{{
        {FindPictureField(picture, u"d"), u'd'},
        {FindPictureField(picture, u"M"), u'M'},
        {FindPictureField(picture, u"y"), u'y'},
    }};
    std::sort(places.begin(), places.end());
    DateOrder order{};
    for (int i = 0; i < 3; ++i) {
        (places[i].second == u'd'   ? order.day
         : places[i].second == u'M' ? order.month
                                    : order.year) = i;
    }
    return order;
}

class DateReader {
public:
    DateReader(std::u16string_view text, const LocaleInfo& locale)
        : cursor_(text), locale_(locale) {}

    bool Read(Fields& fields) {
        cursor_.SkipBlanks();
        Number first;
        if (!ReadNumber(first)) {
            return false;
        }
        // A colon right after the first number means the text holds only a time.
        if (cursor_.Peek() == u':') {
            return ReadTime(first, fields) && AtEndAfterBlanks();
        }
        if (!ReadDate(first, fields)) {
            return false;
        }
        cursor_.SkipBlanks();
        if (cursor_.AtEnd()) {
            return true;
        }
        Number hour;
        // Anything after the date must be a complete time, followed only by blanks.
        return ReadNumber(hour) && ReadTime(hour, fields) && AtEndAfterBlanks();
    }

private:
    bool AtEndAfterBlanks() {
        cursor_.SkipBlanks();
        return cursor_.AtEnd();
    }

    bool ReadNumber(Number& number) {
        number = Number{};
        while (TextCursor::IsDigit(cursor_.Peek())) {
            // A sixth digit fails the number, and with it the whole parse.
            if (++number.digits > kMaxNumberDigits) {
                return false;
            }
            number.value = number.value * 10 + (cursor_.Peek() - u'0');
            cursor_.Advance();
        }
        return number.digits > 0;
    }

    bool ReadSeparatedNumber(Number& number) {
        if (!IsDateSeparator(cursor_.Peek())) {
            return false;
        }
        cursor_.Advance();
        return ReadNumber(number);
    }

    bool ReadDate(const Number& first, Fields& fields) {
        // Only parts[0] is set here; parts 1 and 2 are read after their separators.
        std::array<Number, 3> parts{first};
        if (!ReadSeparatedNumber(parts[1]) || !ReadSeparatedNumber(parts[2])) {
            return false;
        }
        // A first number of three or more digits is taken as the year, and the date is read as
        // year, month, day.
        const DateOrder order = first.digits > 2 ? DateOrder{2, 1, 0} : OrderOf(locale_);
        fields.year = FullYear(parts[order.year]);
        fields.month = parts[order.month].value;
        fields.day = parts[order.day].value;
        return IsValidDate(fields.year, fields.month, fields.day, kMinDateYear, kMaxDateYear);
    }

    // Hours already read; the rest of the time and an AM or PM marker.
    bool ReadTime(const Number& hour, Fields& fields) {
        Number minute;
        Number second;
        if (!cursor_.Accept(u':') || !ReadNumber(minute) ||
            (cursor_.Accept(u':') && !ReadNumber(second))) {
            return false;
        }
        cursor_.SkipBlanks();
        const int marker = ReadMarker();
        // With AM or PM the hour may be 0 to 12; without a marker it may be 0 to 23.
        if (marker < 0 ? hour.value > 23 : hour.value > 12) {
            return false;
        }
        // 12 AM becomes 0 and 12 PM becomes 12. For example, 3 PM gives 3 % 12 + 12 = 15.
        fields.hour = marker < 0 ? hour.value : hour.value % 12 + marker;
        fields.minute = minute.value;
        fields.second = second.value;
        // The fields are already written, but ParseDateText uses them only when the whole read
        // succeeds.
        return minute.value < 60 && second.value < 60;
    }

    // 0 for AM, 12 for PM, -1 for no marker.
    int ReadMarker() {
        const char16_t first = cursor_.Peek();
        const char16_t next = cursor_.Peek(1);
        // Both letters are needed, in either case. A lone 'A' is not a marker, so it stays in the
        // text and the end check fails.
        if ((first != u'A' && first != u'a' && first != u'P' && first != u'p') ||
            (next != u'M' && next != u'm')) {
            return -1;
        }
        cursor_.Advance(2);
        return first == u'P' || first == u'p' ? 12 : 0;
    }

    TextCursor cursor_;
    const LocaleInfo& locale_;
};

}  // namespace

HRESULT ParseDateText(std::u16string_view text, const LocaleInfo& locale, DATE& date) {
    Fields fields;
    if (!DateReader(text, locale).Read(fields)) {
        return DISP_E_TYPEMISMATCH;
    }
    date = DateFromParts(fields.year, fields.month, fields.day,
                         fields.hour * 3600 + fields.minute * 60 + fields.second);
    return S_OK;
}

}  // namespace platform
