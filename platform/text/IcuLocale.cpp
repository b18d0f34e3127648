#include "platform/text/IcuLocale.h"

#include <unicode/dcfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>
#include <set>

namespace platform {

namespace {

std::u16string TextOf(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

icu::UnicodeString IcuText(std::u16string_view text) {
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

// A locale with its likely script and region added ("zh_CN" is "zh_Hans_CN"); empty when ICU
// cannot tell them.
std::string Maximized(const icu::Locale& locale) {
    icu::Locale maximized(locale);
    UErrorCode status = U_ZERO_ERROR;
    maximized.addLikelySubtags(status);
    return U_SUCCESS(status) && !maximized.isBogus() ? maximized.getName() : std::string();
}

// The locales ICU has data for, with their likely script and region.
const std::set<std::string>& AvailableLocales() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) {
            all.insert(Maximized(locales[i]));
        }
        return all;
    }();
    return names;
}

bool IsFieldLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The picture form of `count` pattern letters `letter`; empty for a field the picture drops.
std::u16string PictureField(char16_t letter, std::size_t count) {
    const auto oneOrTwo = [count](char16_t picture) {
        return std::u16string(count >= 2 ? 2 : 1, picture);
    };
    switch (letter) {
        case u'y':
        case u'Y':
        case u'u':
            return u"yyyy";
        case u'M':
        case u'L':
            return oneOrTwo(u'M');
        case u'd':
            return oneOrTwo(u'd');
        case u'H':
        case u'k':
            return oneOrTwo(u'H');
        case u'h':
        case u'K':
            return oneOrTwo(u'h');
        case u'm':
            return oneOrTwo(u'm');
        case u's':
            return oneOrTwo(u's');
        case u'a':
        case u'b':
        case u'B':
            return u"tt";
        default:
            return {};
    }
}

// Appends a literal character: letters quoted, the narrow no-break space as a plain space.
void AppendLiteral(std::u16string& picture, char16_t c) {
    if (c == u'\u202F') {
        picture += u' ';
    } else if (IsFieldLetter(c)) {
        picture += u'\'';
        picture += c;
        picture += u'\'';
    } else {
        picture += c;
    }
}

// The best pattern of the generator for `skeleton`, as a picture.
std::u16string BestPicture(icu::DateTimePatternGenerator& generator,
                           const icu::UnicodeString& skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator.getBestPattern(skeleton, status);
    return U_SUCCESS(status) ? PictureOfPattern(TextOf(pattern)) : std::u16string();
}

// The skeleton of the locale's short date with a year of four digits, so that the day and
// month keep the locale's own forms.
icu::UnicodeString ShortDateSkeleton(const icu::Locale& locale) {
    icu::UnicodeString skeleton(u"yMd");
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
    if (simple == nullptr) {
        return skeleton;
    }
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string shortSkeleton =
        TextOf(icu::DateTimePatternGenerator::staticGetSkeleton(pattern, status));
    if (U_FAILURE(status)) {
        return skeleton;
    }
    std::u16string fourDigitYear;
    for (const char16_t c : shortSkeleton) {
        if (c != u'y' || fourDigitYear.find(u'y') == std::u16string::npos) {
            fourDigitYear += c;
        }
    }
    return IcuText(fourDigitYear);
}

}  // namespace

std::u16string PictureOfPattern(std::u16string_view pattern) {
    std::u16string picture;
    // Apostrophes open and close quoted text, and two stand for one, which a picture cannot
    // show: each one only toggles the quoting.
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || !IsFieldLetter(c)) {
            AppendLiteral(picture, c);
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        picture += PictureField(c, run);
        i += run;
    }
    return picture;
}

std::string IcuLocaleName(std::string_view name) {
    std::string id(name.substr(0, name.find_first_of(".@")));
    std::replace(id.begin(), id.end(), '-', '_');
    const icu::Locale locale(id.c_str());
    if (id.empty() || locale.isBogus() || !AvailableLocales().contains(Maximized(locale))) {
        return {};
    }
    return locale.getName();
}

std::string IcuLocaleNameOf(LCID lcid) {
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof name)) {
        return {};
    }
    return IcuLocaleName(name);
}

LocaleInfo MakeLocaleInfo(const std::string& icuName) {
    LocaleInfo info;
    info.name = icuName;
    std::replace(info.name.begin(), info.name.end(), '_', '-');
    const uint32_t lcid = uloc_getLCID(icuName.c_str());
    info.lcid = lcid == 0 ? LOCALE_CUSTOM_UNSPECIFIED : static_cast<LCID>(lcid);

    // The picture formatter writes Gregorian dates, whatever calendar the locale prefers.
    const icu::Locale gregorian((icuName + "@calendar=gregorian").c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(gregorian, status));
    if (U_SUCCESS(status)) {
        info.shortDate = BestPicture(*generator, ShortDateSkeleton(gregorian));
        // "j": the hour of the locale's own clock, 12 or 24 hours.
        info.shortTime = BestPicture(*generator, icu::UnicodeString(u"jmm"));
    }
    // A locale without a region ("de") takes the currency of its likely region. Numbers are
    // read and written with Latin digits, so their separators are those of the "latn"
    // numbering system, whatever digits the locale shows by default (ar, fa).
    icu::Locale likely(icuName.c_str());
    status = U_ZERO_ERROR;
    likely.addLikelySubtags(status);
    status = U_ZERO_ERROR;
    likely.setKeywordValue("numbers", "latn", status);
    status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(likely, status);
    if (U_SUCCESS(status)) {
        const auto first = [&symbols](icu::DecimalFormatSymbols::ENumberFormatSymbol which,
                                      char16_t fallback) {
            const icu::UnicodeString& symbol = symbols.getConstSymbol(which);
            return symbol.isEmpty() ? fallback : symbol.charAt(0);
        };
        info.decimal = first(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, u'.');
        info.thousands = first(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, u',');
        info.currency = TextOf(symbols.getConstSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    }
    return info;
}

}  // namespace platform
