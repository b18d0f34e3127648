#pragma once
// The texts the field set loads, made for tests: a data-entry form, a record type's form
// document and a catalogue.

#include <json/json.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace testsupport {

// A data-entry form of one page with an item of each name, in order.
inline Json::Value FormOf(std::initializer_list<const char*> names) {
    Json::Value page(Json::objectValue);
    page["PageItems"] = Json::Value(Json::arrayValue);
    for (const char* name : names) {
        Json::Value item(Json::objectValue);
        item["Name"] = name;
        page["PageItems"].append(item);
    }
    Json::Value form(Json::objectValue);
    form["Pages"].append(page);
    return form;
}

// A per-record-type document whose data-entry form is the text `json` (XML-escaped here).
inline std::u16string FormDocument(std::u16string_view json) {
    std::u16string escaped;
    for (const char16_t c : json) {
        escaped += c == u'<' ? u"&lt;" : c == u'&' ? u"&amp;" : std::u16string(1, c);
    }
    return u"<RecordType version='1'><DataEntryFormDefinition>" + escaped +
           u"</DataEntryFormDefinition></RecordType>";
}

// A catalogue text of the given definitions and record-type elements.
inline std::u16string CatalogueText(std::u16string_view definitions,
                                    std::u16string_view recordTypes) {
    return u"<metadata version='2'><PropertyDescriptions>" + std::u16string(definitions) +
           u"</PropertyDescriptions><RecordTypes>" + std::u16string(recordTypes) +
           u"</RecordTypes></metadata>";
}

}  // namespace testsupport
