/*
 * Builds each locale entry from ICU once per ICU name and keeps it for the process, while Resolved
 * remembers, for each name or id asked for, which entry or null it led to. UserLocale rereads the
 * environment on every call and falls back to en_US. FormatPicture checks the fields a picture
 * shows, then writes the picture run by run through AppendField. The thread locale is a
 * thread_local id, and GetLocaleInfoW answers only the currency symbol.
 */
#include "platform/text/Locale.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/LastError.h"
#include "platform/text/CivilTime.h"
#include "platform/text/IcuLocale.h"

namespace platform {
namespace {

// Chosen by id only, never by the environment.
const LocaleInfo kInvariant = {
    "invariant", LOCALE_INVARIANT, u"MM/dd/yyyy", u"HH:mm", u"\u00a4", u'.', u','};

// The first variable that is set and not empty wins, so LC_ALL overrides LC_TIME, which overrides
// LANG. When none is set the result is an empty name, which IcuLocaleName turns into no locale.
const char* LocaleVariable() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) {
            return value;
        }
    }
    return "";
}

// The entry of an ICU locale, made on first use; entries live as long as the process.
const LocaleInfo* Entry(const std::string& icuName) {
    // An empty ICU name means resolution failed; returning null here keeps it out of the map.
    if (icuName.empty()) {
        return nullptr;
    }
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<const LocaleInfo>> entries;
    const std::lock_guard guard(lock);
    // operator[] inserts an empty pointer for a new name, and the next line fills it. The lock is
    // held across MakeLocaleInfo, so one name never gets two entries.
    auto& entry = entries[icuName];
    if (entry == nullptr) {
        entry = std::make_unique<const LocaleInfo>(MakeLocaleInfo(icuName));
    }
    return entry.get();
}

// The entry of a name or id as asked for ("de_DE.UTF-8", 1031), resolved to an ICU locale by
// `icuName` once.
template <typename Key, typename IcuName>
const LocaleInfo* Resolved(const Key& key, IcuName icuName) {
    static std::mutex lock;
    static std::map<Key, const LocaleInfo*> resolved;
    {
        const std::lock_guard guard(lock);
        if (const auto found = resolved.find(key); found != resolved.end()) {
            return found->second;
        }
    }
    // The lock is not held while ICU resolves the key, so two threads may resolve one key at once.
    // emplace keeps the first result, and both threads get the same pointer because Entry makes
    // one entry per ICU name.
    const LocaleInfo* entry = Entry(icuName(key));
    const std::lock_guard guard(lock);
    resolved.emplace(key, entry);
    return entry;
}

// A picture is checked against the fields it shows: a date picture needs a valid date, a
// time picture a valid time.
bool IsValidFor(const SYSTEMTIME& t, std::u16string_view picture) {
    // A picture such as u"HH:mm" shows no date letter, so a time with month 0 still formats;
    // quoted letters do not count.
    const bool showsDate = FindPictureField(picture, u"dMy") != std::u16string_view::npos;
    const bool showsTime = FindPictureField(picture, u"hHmst") != std::u16string_view::npos;
    return (!showsDate || IsValidDate(t, kFileTimeMinYear, kFileTimeMaxYear)) &&
           (!showsTime || IsValidTimeOfDay(t));
}

// Builds the digits from the lowest up, then pads with zeros: 7 with minDigits 2 gives "07", and
// 123 with 2 stays "123".
void AppendNumber(std::u16string& out, unsigned value, int minDigits) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    while (static_cast<int>(digits.size()) < minDigits) {
        digits.insert(digits.begin(), u'0');
    }
    out += digits;
}

// Appends the field for `letter` repeated `count` times.
void AppendField(std::u16string& out, const SYSTEMTIME& t, char16_t letter, int count) {
    switch (letter) {
        case u'd':
            return AppendNumber(out, t.wDay, count >= 2 ? 2 : 1);
        case u'M':
            return AppendNumber(out, t.wMonth, count >= 2 ? 2 : 1);
        case u'y':
            // y and yy keep the last two digits (2005 gives "05"); three letters or more write at
            // least four digits.
            return count >= 3 ? AppendNumber(out, t.wYear, 4) : AppendNumber(out, t.wYear % 100, 2);
        case u'H':
            return AppendNumber(out, t.wHour, count >= 2 ? 2 : 1);
        case u'h':
            // Twelve-hour clock: hours 0 and 12 show as 12, and 13 shows as 1.
            return AppendNumber(out, t.wHour % 12 == 0 ? 12 : t.wHour % 12, count >= 2 ? 2 : 1);
        case u'm':
            return AppendNumber(out, t.wMinute, count >= 2 ? 2 : 1);
        case u's':
            return AppendNumber(out, t.wSecond, count >= 2 ? 2 : 1);
        case u't': {
            // t writes only the first letter, "A" or "P"; tt writes both letters.
            const char16_t* marker = t.wHour < 12 ? u"AM" : u"PM";
            out.append(marker, count >= 2 ? 2 : 1);
            return;
        }
        default:
            out.append(count, letter);
    }
}

}  // namespace

// An apostrophe toggles quoting, so for u"'d'MM" and letters u"dMy" the quoted d is skipped and
// the result is 3, the first M.
std::size_t FindPictureField(std::u16string_view picture, std::u16string_view letters) {
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == u'\'') {
            quoted = !quoted;
        } else if (!quoted && letters.find(picture[i]) != std::u16string_view::npos) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

const LocaleInfo* FindLocale(const std::string& name) {
    return Resolved(name, [](const std::string& asked) { return IcuLocaleName(asked); });
}

const LocaleInfo* FindLocale(LCID lcid) {
    if (lcid == LOCALE_USER_DEFAULT) {
        return &UserLocale();
    }
    if (lcid == LOCALE_INVARIANT) {
        return &kInvariant;
    }
    return Resolved(lcid, IcuLocaleNameOf);
}

const LocaleInfo& UserLocale() {
    const LocaleInfo* found = FindLocale(LocaleVariable());
    // Entry returns null only for an empty name, so the en_US fallback always yields an entry.
    return found != nullptr ? *found : *Entry("en_US");
}

bool FormatPicture(const SYSTEMTIME& time, std::u16string_view picture, std::u16string& out) {
    const std::u16string_view text(picture);
    if (!IsValidFor(time, text)) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        // Quoted text is copied without its apostrophes. For an unclosed quote, end is the size,
        // so i becomes size + 1 and the loop ends.
        if (text[i] == u'\'') {
            const std::size_t close = text.find(u'\'', i + 1);
            const std::size_t end = close == std::u16string_view::npos ? text.size() : close;
            out += text.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Counts a run of one character, so "dd/MM" reaches AppendField as d twice, / once and M
        // twice.
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i]) {
            ++run;
        }
        AppendField(out, time, text[i], static_cast<int>(run));
        i += run;
    }
    return true;
}

}  // namespace platform

LCID GetUserDefaultLCID() {
    return platform::UserLocale().lcid;
}

namespace {

// Zero until the thread sets a locale: the user's locale then.
thread_local LCID threadLocale = 0;

}  // namespace

LCID GetThreadLocale() {
    // 0 marks a thread that has set no locale; SetThreadLocale(0) also returns the thread to the
    // user's locale.
    return threadLocale != 0 ? threadLocale : GetUserDefaultLCID();
}

BOOL SetThreadLocale(LCID lcid) {
    threadLocale = lcid;
    return TRUE;
}

int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buffer, int size) {
    const platform::LocaleInfo* locale = platform::FindLocale(lcid);
    if (locale == nullptr || size < 0 || (size > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (type != LOCALE_SCURRENCY) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const std::u16string_view text(locale->currency);
    const int needed = static_cast<int>(text.size()) + 1;
    // Size 0 is a query, and the count includes the terminating NUL: a one-character symbol gives
    // 2.
    if (size == 0) {
        return needed;
    }
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return needed;
}
