/*
 * Builds and keeps an item's changed-field list. Each field object formats its own record from its
 * property name, its "name" attribute and its type index. markFieldAsChanged reads
 * "Quellix.ChangedFields", appends through UpdateChangedFields and writes the list back only when
 * the text differs. The append uses a plain substring test. Removing the identifier property's
 * records uses a case-insensitive wide regular expression, so the list is converted from UTF-16
 * into code points and back around that step.
 */
#include "KIVOCommon/filter/LSFieldInfo.h"

#include <array>
#include <regex>
#include <string>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"

namespace {

// The index of "String" in GetFieldTypeIndex's table, given to nameless fields and to the
// identifier property's record.
constexpr LONG kTextFieldType = 1;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 as code points for the wide regular expressions; a lone surrogate stays one unit,
// so that FromWide gives back the same units.
std::wstring ToWide(const std::u16string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            wide.push_back(
                static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            wide.push_back(static_cast<wchar_t>(unit));
        }
    }
    return wide;
}

CStdStr FromWide(const std::wstring& wide) {
    CStdStr text;
    text.reserve(wide.size());
    for (const wchar_t point : wide) {
        const auto value = static_cast<char32_t>(point);
        // The inverse of ToWide: 0x1F600 splits into 0xD800 + (0xF600 >> 10) = D83D and 0xDC00 +
        // (0xF600 & 0x3FF) = DE00, while values up to 0xFFFF stay one unit.
        if (value > 0xFFFF) {
            text.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(value));
        }
    }
    return text;
}

}  // namespace

LSFieldInfo::~LSFieldInfo() = default;

void LSFieldInfo::markFieldAsChanged(ILSPropertyMap* item) {
    const CStdStr old =
        LSPropertyHelpers::getStrProp(item, NamedProperties::QuellixChangedFields, CStdStr());
    const CStdStr updated = UpdateChangedFields(old);
    // An already listed field causes no put at all. A failed read gives an empty old list, so the
    // item's first edit always writes.
    if (updated == old) {
        return;
    }
    const _bstr_t value(updated.c_str());
    const HRESULT hr = item->put_ItemStr(NamedProperties::QuellixChangedFields, value);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "LSFieldInfo::markFieldAsChanged"
                     << "Unexpected return: " << LogHr(hr);
        throw hr;
    }
}

CStdStr LSFieldInfo::UpdateChangedFields(CStdStr text) {
    const CStdStr record = GetChangedFieldRecord();
    // The record includes its line ends, so only a whole, exactly equal record matches. A field
    // already listed also skips the record-type step below.
    if (text.find(record) != CStdStr::npos) {
        return text;
    }
    const bool isRecordType = GetPropertyName().Equals(GetContentTypePropertyName().c_str());
    text += record;
    // For the record-type field, every record of the identifier property is removed and one is
    // appended after this field's record, so that record ends the list. With identifier U and old
    // text "\nU\tU\t1\n", the result is the new record followed by "\nU\tU\t1\n".
    if (isRecordType) {
        const CStdStr uriName = GetContentTypeUriPropertyName();
        if (text.find(uriName) != CStdStr::npos) {
            text = RemoveChangedFieldRecord(uriName, text);
        }
        text += FormatChangedFieldRecord(uriName, uriName, kTextFieldType);
    }
    return text;
}

CStdStr LSFieldInfo::GetChangedFieldRecord() {
    const CStdStr propertyName = GetPropertyName();
    const auto name = _fieldInfoNameValueMap.find(u"name");
    CStdStr fieldName = name == _fieldInfoNameValueMap.end() ? CStdStr() : name->second;
    LONG typeIndex = kTextFieldType;
    if (fieldName.empty()) {
        // Only "ows-BaseName" gets a field name without the attribute; any other nameless property
        // gives a record such as "\nP\t\t1\n".
        if (propertyName.Equals(u"ows-BaseName")) {
            fieldName = u"BaseName";
        }
    } else {
        typeIndex = GetFieldType();
    }
    return FormatChangedFieldRecord(propertyName, fieldName, typeIndex);
}

CStdStr LSFieldInfo::FormatChangedFieldRecord(const CStdStr& propertyName, const CStdStr& fieldName,
                                              LONG typeIndex) {
    // Each record begins and ends with a line end, so two records in a row have an empty line
    // between them.
    return FormatString(u"\n%s\t%s\t%d\n", propertyName.c_str(), fieldName.c_str(), typeIndex);
}

CStdStr LSFieldInfo::RemoveChangedFieldRecord(const CStdStr& propertyName, const CStdStr& text) {
    // The name goes into the pattern unescaped; "." stops at a line end, so each match is one
    // record.
    const std::wregex pattern(L"\n(" + ToWide(propertyName) + L")\t.*\t.*\n",
                              std::regex_constants::ECMAScript | std::regex_constants::icase);
    return FromWide(std::regex_replace(ToWide(text), pattern, L""));
}

LONG LSFieldInfo::GetFieldTypeIndex(const CStdStr& type) {
    static constexpr std::array<const char16_t*, 16> kTypes = {
        u"Unknown", u"String",    u"Choice",   u"MultiChoice",           u"List", u"BigNumber",
        u"Number",  u"Boolean",   u"Datetime", u"TaxonomyFieldType",     u"URL",  u"Note",
        u"User",    u"UserMulti", u"Lookup",   u"TaxonomyFieldTypeMulti"};
    // Names are tried in table order and the first equal one wins, so "Number" gives 6.
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        if (type.Equals(kTypes[i])) {
            return static_cast<LONG>(i);
        }
    }
    return static_cast<LONG>(kTypes.size());
}
