// The record-type catalogue and the field set's load of it. The input up to its first NUL is
// the catalogue ("CTInfo", read as UTF-8); what follows, when there is a NUL, is the data-entry
// form (JSON) of the record type "7", which the load takes as its current one. A field set made
// by the library's module loads from a repository map of an HPRM repository holding both.
//
// The load answers an HRESULT; an exception it meets may only be one of the failure convention,
// a JsonCpp one (a form of another shape) or a text that is not UTF-8: a guard line of any
// other exception breaks the property. Whatever the load answered, what the field set reads
// back agrees: every displayed field and view column is listed once and has a field info whose
// name gives its property name, and answers each attribute (E_INVALIDARG when it is empty); the
// record-type field, when shown after a successful load, comes first; indexes outside the lists
// are refused; the offered record types answer. Every getter of every field info answers. A
// second load answers the same. No module lock is left.

#include <glog/logging.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "KIVOHPRMSync/com/FieldMetadata.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzFiles.h"
#include "platform/comserver/ObjectEntry.h"
#include "platform/text/CodePage.h"
#include "tests/support/FieldSetTexts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPropertyMap.h"

namespace {

using fuzzsupport::Printable;
using testsupport::TestPropertyMap;

constexpr char16_t kCurrentRecordType[] = u"7";
constexpr const char16_t* kAttributeKeys[] = {
    u"name",     u"displayName", u"type",         u"length",          u"readOnly",
    u"required", u"multiEdit",   u"defaultValue", u"lookupValuesTsv", u"uncheckedByDefault"};

// What a load answered and what the field set reads back after it.
struct Answers {
    HRESULT load = S_OK;
    std::vector<std::u16string> visible;
    std::vector<std::u16string> view;
    std::map<std::u16string, std::map<std::u16string, std::u16string>> attributes;

    bool operator==(const Answers&) const = default;
};

// glog quiet on the console and in files; its lines go to the capture only.
void QuietLogs() {
    google::InitGoogleLogging("FieldSetFuzzer");
    for (const auto severity :
         {google::GLOG_INFO, google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL}) {
        google::SetLogDestination(severity, "");
    }
    google::SetStderrLogging(google::GLOG_FATAL);
    LSDiag::ErrorLoggingEnabled = true;
}

// An exception the guard logged is one of those the load may meet.
bool IsCleanGuardLine(const std::string& text) {
    if (text.find("Caught unknown exception") != std::string::npos) {
        return false;
    }
    const std::string_view marker = "Caught std::exception at interface - ";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        return true;
    }
    const std::string what = text.substr(at + marker.size());
    // JsonCpp's texts, and the UTF-8 converter's.
    return what.starts_with("in Json::Value::") || what.find("convertible") != std::string::npos ||
           what.find(" out of ") != std::string::npos || what.starts_with("wstring_convert::");
}

void CheckGuardLines(const testsupport::LogCapture& log) {
    for (const testsupport::LogLine& line : log.Lines()) {
        LS_FUZZ_CHECK(IsCleanGuardLine(line.text),
                      "an exception the load may not meet: " + Printable(line.text));
    }
}

ILSKIVOFieldSetInfoPtr NewFieldSet() {
    void* created = nullptr;
    const HRESULT hr = platform::CreateObject<CKIVOHPRMFieldSetInfo>(
        TheModule, nullptr, uuidof<ILSKIVOFieldSetInfo>(), &created);
    LS_FUZZ_CHECK(hr == S_OK, "no field set: " + std::to_string(hr));
    return ILSKIVOFieldSetInfoPtr(static_cast<ILSKIVOFieldSetInfo*>(created), false);
}

// The names a count and a getter answer; with `refusesOutside`, the getter refuses the
// indexes outside.
template <class Count, class Name>
std::vector<std::u16string> ReadNames(const char* what, Count count, Name name,
                                      bool refusesOutside = true) {
    LONG size = -1;
    LS_FUZZ_CHECK(count(&size) == S_OK && size >= 0, std::string(what) + ": no count");
    std::vector<std::u16string> names;
    for (LONG i = 0; i < size; ++i) {
        _bstr_t text;
        LS_FUZZ_CHECK(name(i, text.GetAddress()) == S_OK,
                      std::string(what) + ": no name at " + std::to_string(i));
        names.emplace_back(CStdStr(text));
    }
    for (const LONG outside : {size, -1}) {
        if (!refusesOutside) {
            break;
        }
        _bstr_t text;
        LS_FUZZ_CHECK(name(outside, text.GetAddress()) == E_INVALIDARG,
                      std::string(what) + ": an index outside answered");
    }
    return names;
}

// Every getter of a field info answers (what it answers is the field info's own business),
// and its choices are as many as it counts (a lookup field answers an empty choice outside).
void ReadEveryGetter(ILSKIVOFieldInfo* field) {
    _bstr_t text;
    VARIANT_BOOL flag = VARIANT_FALSE;
    LONG number = 0;
    field->raw_get_DisplayName(text.GetAddress());
    field->raw_get_InternalName(text.GetAddress());
    for (const auto getter :
         {&ILSKIVOFieldInfo::raw_get_isReadOnly, &ILSKIVOFieldInfo::raw_get_isDisplayedReadOnly,
          &ILSKIVOFieldInfo::raw_get_isUnchecked, &ILSKIVOFieldInfo::raw_get_isRequired,
          &ILSKIVOFieldInfo::raw_get_isRequiredOnAddition, &ILSKIVOFieldInfo::raw_get_isFlagA,
          &ILSKIVOFieldInfo::raw_get_isPercentage, &ILSKIVOFieldInfo::raw_get_isCurrencyField,
          &ILSKIVOFieldInfo::raw_get_isFlagB, &ILSKIVOFieldInfo::raw_get_isTimeDisplayed,
          &ILSKIVOFieldInfo::raw_get_isFlagC, &ILSKIVOFieldInfo::raw_get_isFlagD,
          &ILSKIVOFieldInfo::raw_get_isFlagE, &ILSKIVOFieldInfo::raw_get_canBePartOfMultiItemEdit,
          &ILSKIVOFieldInfo::raw_get_isContentTypeSelectionField,
          &ILSKIVOFieldInfo::raw_get_isFlagF}) {
        (field->*getter)(&flag);
    }
    for (const auto getter :
         {&ILSKIVOFieldInfo::raw_get_NumberA, &ILSKIVOFieldInfo::raw_get_TextMaxLength,
          &ILSKIVOFieldInfo::raw_get_CurrencyLocaleId, &ILSKIVOFieldInfo::raw_get_NumberB,
          &ILSKIVOFieldInfo::raw_get_FieldType}) {
        (field->*getter)(&number);
    }
    field->raw_get_Default(text.GetAddress());
    field->raw_get_FieldControlProgId(text.GetAddress());
    const std::vector<std::u16string> choices = ReadNames(
        "choices", [&](LONG* count) { return field->raw_get_ChoiceCount(count); },
        [&](LONG i, BSTR* choice) { return field->raw_get_ChoiceAt(i, choice); }, false);
    for (const std::u16string& choice : choices) {
        field->raw_get_RawFieldValue(_bstr_t(choice.c_str()), text.GetAddress());
        field->raw_get_DisplayFieldValue(_bstr_t(choice.c_str()), text.GetAddress());
        field->raw_get_RawContentTypeValue(_bstr_t(choice.c_str()), text.GetAddress());
    }
}

// The attributes of the field of `propertyName`, which must have a field info whose name
// gives that property name back.
std::map<std::u16string, std::u16string> ReadField(ILSKIVOFieldSetInfo* set,
                                                   const std::u16string& propertyName) {
    ILSKIVOFieldInfo* info = nullptr;
    LS_FUZZ_CHECK(set->raw_getFieldInfo(_bstr_t(propertyName.c_str()), &info) == S_OK,
                  "no field info for the listed field " + Printable(propertyName));
    const ILSKIVOFieldInfoPtr field(info, false);
    std::map<std::u16string, std::u16string> attributes;
    for (const char16_t* key : kAttributeKeys) {
        _bstr_t value;
        const HRESULT hr = field->raw_get_FieldAttribute(_bstr_t(key), value.GetAddress());
        attributes[key] = CStdStr(value);
        // An empty attribute is refused.
        LS_FUZZ_CHECK(hr == (attributes[key].empty() ? E_INVALIDARG : S_OK),
                      "the field " + Printable(propertyName) + " answers " + std::to_string(hr) +
                          " for an attribute");
    }
    const CStdStr nameProperty = FieldPropertyName(CStdStr(attributes[u"name"]));
    LS_FUZZ_CHECK(nameProperty == propertyName, "the field listed as " + Printable(propertyName) +
                                                    " is named " + Printable(attributes[u"name"]));
    ReadEveryGetter(field);
    return attributes;
}

// Loads `set` from `repository` and reads back what it answers.
Answers LoadAndRead(ILSKIVOFieldSetInfo* set, ILSPropertyMap* repository) {
    Answers answers;
    answers.load = set->raw_initializeFromReposWithDefaultContentType(
        repository, _bstr_t(kCurrentRecordType), _bstr_t(u""));
    answers.visible = ReadNames(
        "visible fields", [&](LONG* count) { return set->raw_getVisibleFieldCount(count); },
        [&](LONG i, BSTR* name) { return set->raw_getVisibleFieldName(i, name); });
    const _bstr_t view = set->getDefaultViewName();
    answers.view = ReadNames(
        "view columns", [&](LONG* count) { return set->raw_getViewFieldCount(view, count); },
        [&](LONG i, BSTR* name) { return set->raw_getViewFieldName(view, i, name); });
    for (const auto* names : {&answers.visible, &answers.view}) {
        for (const std::u16string& name : *names) {
            answers.attributes[name] = ReadField(set, name);
        }
    }
    for (const auto* names : {&answers.visible, &answers.view}) {
        LS_FUZZ_CHECK(std::set(names->begin(), names->end()).size() == names->size(),
                      "a field is listed twice");
    }
    for (std::size_t i = 1; SUCCEEDED(answers.load) && i < answers.visible.size(); ++i) {
        LS_FUZZ_CHECK(answers.visible[i] != kRecordTypePropertyName,
                      "the record-type field is shown at " + std::to_string(i));
    }
    ReadNames(
        "offered record types",
        [&](LONG* count) { return set->raw_getNewDocContentTypesInOrderForFolderCount(count); },
        [&](LONG i, BSTR* name) {
            _bstr_t uri;
            return set->raw_getNewDocContentTypesInOrderForFolderInfo(i, name, uri.GetAddress());
        });
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::UseFuzzRegistry();
    QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    {
        const ILSPropertyMapPtr repository(TestPropertyMap::Create(), false);
        auto& map = static_cast<TestPropertyMap&>(*repository);
        map.SetStr(u"Quellix.RepositoryType", u"HPRM");
        map.SetStr(u"CTInfo", platform::Utf8ToUtf16(input.substr(0, nul)));
        if (nul != std::string_view::npos) {
            map.SetStr((std::u16string(u"CT-") + kCurrentRecordType).c_str(),
                       testsupport::FormDocument(platform::Utf8ToUtf16(input.substr(nul + 1))));
        }
        testsupport::LogCapture log;
        const ILSKIVOFieldSetInfoPtr set = NewFieldSet();
        const Answers first = LoadAndRead(set, repository);
        CheckGuardLines(log);
        const Answers second = LoadAndRead(set, repository);
        LS_FUZZ_CHECK(second == first, "a second load answers otherwise");
    }
    LS_FUZZ_CHECK(TheModule.GetLockCount() == 0,
                  "module locks left: " + std::to_string(TheModule.GetLockCount()));
    return 0;
}
