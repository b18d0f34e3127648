// The field set's load: the record-type catalogue ("CTInfo") and the current record type's
// form document ("CT-<uri>") turned into the record types, the fields with their attributes,
// the displayed fields in form order and the view's columns.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"
#include "KIVOHPRMSync/filter/RecordTypeEntry.h"
#include "KIVOHPRMSync/filter/XmlNodeText.h"
#include "platform/system/UserName.h"

namespace {

// Resource id handed to CStdStr at the start of every load to reset _viewName; no other view name
// is set in this file.
constexpr UINT IDS_DEFAULT_VIEW_NAME = 4263;
// Capacity in characters of the buffer given to GetUserNameW; the same count goes in as the size,
// which the call rewrites with the length it used.
constexpr DWORD kUserNameLength = 256;

// The record types of the catalogue, by their place in the document the filter writes.
constexpr char16_t kRecordTypesQuery[] = u"/metadata/RecordTypes";
constexpr char16_t kRecordTypeQuery[] = u"/metadata/RecordTypes/RecordType";

// The XPath of the loaded field definitions: "HPRMSync.PropertyOrFieldDefSelector" (by default
// every definition) or a user-defined field or the record-type field.
const CStdStr& FieldDefinitionQuery() {
    // Built once, on first call, by splicing the setting's text in front of the fixed predicate,
    // so the setting must end in "or" to keep the XPath valid. With the default the query is
    // //PropertyOrFieldDef[IsAField = 'false' or  IsAField='true' or Id='RecordRecordType']. Later
    // changes to the setting are not seen by this process.
    static const CStdStr query =
        FormatString(u"//PropertyOrFieldDef[%s IsAField='true' or Id='RecordRecordType']",
                     LSSetting::GetInstance().GetUserString(u"HPRMSync.PropertyOrFieldDefSelector",
                                                            u"IsAField = 'false' or "));
    return query;
}

// The field names of the view's columns ("HPRMSync.DefaultViewFieldNames").
const std::vector<CStdStr>& DefaultViewFieldNames() {
    // Read once; commas, spaces and tabs all split, so "RecordNumber, RecordDateCreated" gives two
    // names, which LoadFields compares with each field's name with its udf: prefix included.
    static const std::vector<CStdStr> names =
        Tokenize(LSSetting::GetInstance().GetUserString(u"HPRMSync.DefaultViewFieldNames",
                                                        u"RecordNumber,RecordDateCreated"),
                 u", \t");
    return names;
}

bool DefaultAssigneeToLoginName() {
    static const bool set =
        LSSetting::GetInstance().GetBool(u"HPRMSync.DefaultAssigneeToLoginName", false);
    return set;
}

// The settings that shape the creation-date field.
struct DateCreatedSettings {
    bool suppressNewItemRequired =
        LSSetting::GetInstance().GetBool(u"HPRMSync.SuppressNewItemRequiredDateCreated", false);
    bool allowEmailRequired =
        LSSetting::GetInstance().GetBool(u"HPRMSync.AllowEmailDateCreatedRequired", true);
    bool noMultiEditForEmail =
        LSSetting::GetInstance().GetBool(u"HPRMSync.NoMultiEditForEmailCreateDate", false);
    bool uncheckForEmail =
        LSSetting::GetInstance().GetBool(u"HPRMSync.UncheckEmailCreateDate", false);
};

const DateCreatedSettings& GetDateCreatedSettings() {
    static const DateCreatedSettings settings;
    return settings;
}

const char16_t* BoolText(bool value) {
    return value ? u"true" : u"false";
}

// Where a field stands on the form, with what the form says of it.
struct FormPlacement {
    // Index of the item in the first page's PageItems array, set by DataEntryForm::Placement;
    // SortDisplayedFields orders the displayed fields by it.
    LONG position = -1;
    // The item's LookupValues joined with tabs, so ["A","B"] gives A and B with one tab between
    // them; empty when the item has none.
    CStdStr lookupValuesTsv;
    CStdStr required;
};

// The data-entry form of the current record type: the items of its first page. A form
// document that is empty, has no definition element, does not parse or has no page items
// gives no form; one whose JSON has another shape fails the load (JsonCpp throws).
class DataEntryForm {
public:
    // Each step stops at the first thing it cannot find, leaving items_ null so that Find reports
    // every field as off the form. items_ points into root_, so the object is used only where it
    // was built; LoadFields keeps it local for its whole field loop.
    explicit DataEntryForm(const CStdStr& document) {
        if (document.empty()) {
            return;
        }
        const IXMLDOMDocument2Ptr xml = CLSBaseWS::LoadXml(document);
        CStdStr text;
        if (!SelectedText(xml, u"/RecordType/DataEntryFormDefinition", text)) {
            LS_LOG_ERROR << "No DataEntryFormDefinition element found";
            return;
        }
        Json::Reader reader;
        if (!ParseWideJson(reader, text, root_)) {
            return;
        }
        // A Pages array that is empty yields a null first page, so it also gives no form.
        const Json::Value& pages = root_["Pages"];
        if (pages.isNull() || pages[0]["PageItems"].isNull()) {
            return;
        }
        items_ = &pages[0]["PageItems"];
    }

    // The first page item named `id` (any case); none without a form.
    std::optional<FormPlacement> Find(const CStdStr& id) const {
        if (items_ == nullptr) {
            return std::nullopt;
        }
        // Scans in array order and skips items without a Name; the first match wins, and its index
        // becomes the position.
        for (Json::ArrayIndex i = 0; i < items_->size(); ++i) {
            const Json::Value& item = (*items_)[i];
            const Json::Value& name = item["Name"];
            if (!name.isNull() && AsWString(name).Equals(id.c_str())) {
                return Placement(item, static_cast<LONG>(i));
            }
        }
        return std::nullopt;
    }

private:
    // Reads only LookupValues and Mandatory; a missing LookupValues is null, iterates as empty,
    // and gives an empty TSV.
    static FormPlacement Placement(const Json::Value& item, LONG position) {
        FormPlacement placement;
        placement.position = position;
        std::vector<CStdStr> lookups;
        for (const Json::Value& value : item["LookupValues"]) {
            lookups.push_back(AsWString(value));
        }
        placement.lookupValuesTsv = JoinStrings(lookups, u"\t");
        const Json::Value& mandatory = item["Mandatory"];
        if (!mandatory.isNull()) {
            placement.required = AsWString(mandatory);
        }
        return placement;
    }

    Json::Value root_;
    const Json::Value* items_ = nullptr;
};

// A user-defined field (one the catalogue marks with the record types that use it) is used
// by the record type `uri`.
bool IsUsedBy(IXMLDOMNode* definition, const CStdStr& uri) {
    // Compares each uri text under KIVORecordType exactly with the current record type's uri; a
    // definition without any of them is not used.
    const IXMLDOMNodeListPtr uris = definition->selectNodes(u"./KIVORecordType/uri");
    while (const IXMLDOMNodePtr node = uris->nextNode()) {
        if (CStdStr(node->get_text()) == uri) {
            return true;
        }
    }
    return false;
}

// The default assignee of a new item: the user's login name when so configured, else the
// repository's "KIVO.LoginNameForUser".
CStdStr DefaultAssignee(ILSPropertyMap* repository) {
    // Falls back to KIVO.LoginNameForUser when the login-name setting is off, when GetUserNameW
    // fails, or when it returns an empty name. If that property is also absent, the result is
    // empty.
    CStdStr assignee;
    if (DefaultAssigneeToLoginName()) {
        char16_t buffer[kUserNameLength] = {};
        DWORD size = kUserNameLength;
        if (GetUserNameW(buffer, &size)) {
            assignee = buffer;
        }
        LS_LOG_DIAG << "Username: " << assignee;
    }
    if (assignee.empty()) {
        LSPropertyHelpers::tryGetStrProp(repository, NamedProperties::KIVOLoginNameForUser,
                                         assignee);
    }
    return assignee;
}

}  // namespace

// Clears every loaded member first, so a failed load leaves nothing from an earlier load;
// _contentTypeId, _isFolder and _isNewMessage are not reset and steer this load. It then checks
// the repository type, reads the ids and the catalogue, and runs LoadRecordTypes,
// ChooseCurrentRecordType and LoadFields in that order.
HRESULT CKIVOHPRMFieldSetInfo::innerInitializeRepos(ILSPropertyMap* repository,
                                                    const CStdStr& contentTypeIds,
                                                    bool useDefault) {
    return GuardedCall("CKIVOHPRMFieldSetInfo::innerInitializeRepos", __FILE__, __LINE__, [&] {
        const ILSPropertyMapPtr held(repository);
        _viewName = CStdStr(IDS_DEFAULT_VIEW_NAME);
        _viewFieldNames.clear();
        _recordTypes.clear();
        _fieldNames.clear();
        _fieldAttributes.clear();
        _contentTypeIds.clear();
        _showPropertyPages = false;

        const CStdStr type = LSPropertyHelpers::getStrProp(
            repository, NamedProperties::QuellixRepositoryType, CStdStr());
        // A repository with no type property reads as an empty string and is refused like any
        // other type.
        if (type != CStdStr(NamedProperties::RepositoryTypeHPRM)) {
            LS_LOG_ERROR << "CKIVOHPRMFieldSetInfo::innerInitializeRepos"
                         << "Repository is not a HPRM repository: " << type;
            return E_INVALIDARG;
        }
        if (!contentTypeIds.empty()) {
            _contentTypeIds = Tokenize(contentTypeIds, u",");
        }
        const CStdStr defaultName =
            LSSetting::GetInstance().GetUserString(u"HPRMSync.RecordType", u"document");
        LS_LOG_DIAG << "defaultRecordTypeName " << defaultName;

        CStdStr text;
        LSPropertyHelpers::tryGetStrProp(repository, NamedProperties::CTInfo, text);
        if (text.empty()) {
            LS_LOG_ERROR << "No content type information found";
            return E_INVALIDARG;
        }
        const IXMLDOMDocument2Ptr catalogue = CLSBaseWS::LoadXml(text);
        // A catalogue without the RecordTypes element is refused before any record type or field
        // is read.
        if (!catalogue->selectSingleNode(kRecordTypesQuery)) {
            LS_LOG_ERROR << "No PropertyDescriptions found";
            return E_INVALIDARG;
        }
        HRESULT hr = LoadRecordTypes(catalogue, defaultName);
        if (FAILED(hr)) {
            return hr;
        }
        // Must follow LoadRecordTypes, whose list it chooses from, and precede LoadFields, which
        // picks the form document and filters user-defined fields by the chosen _contentTypeId.
        ChooseCurrentRecordType(useDefault);
        hr = LoadFields(repository, catalogue);
        if (FAILED(hr)) {
            return hr;
        }
        _showPropertyPages = !LSPropertyHelpers::getBoolProp(
            repository, false, NamedProperties::QuellixNoPropertyPages);
        return S_OK;
    });
}

// Returns the first given id if there is one; otherwise the first record type, which is the
// default-named one when the catalogue has it; otherwise empty.
CStdStr CKIVOHPRMFieldSetInfo::GetDefaultContentTypeId() const {
    if (!_contentTypeIds.empty()) {
        return _contentTypeIds.front();
    }
    return _recordTypes.empty() ? CStdStr() : _recordTypes.front().uri;
}

// Every RecordType element must carry all five attributes of kAttributes, read in table order into
// values. A single missing attribute aborts the load with E_INVALIDARG.
HRESULT CKIVOHPRMFieldSetInfo::LoadRecordTypes(IXMLDOMDocument* catalogue,
                                               const CStdStr& defaultName) {
    static constexpr struct {
        const char16_t* name;
        const char* missing;
    } kAttributes[] = {
        {u"Name", "expected Name not found"},
        {u"Uri", "expected Uri not found"},
        {u"ContainerLevel", "expected containerLevel not found"},
        {u"ContainerLevelInclusive", "expected containerLevelinclusive not found"},
        {u"UsualBehaviour", "expected UsualBehaviour not found"},
    };
    const IXMLDOMNodeListPtr types = catalogue->selectNodes(kRecordTypeQuery);
    while (const IXMLDOMElementPtr element = types->nextNode()) {
        CStdStr values[std::size(kAttributes)];
        for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
            if (!AttributeText(element, kAttributes[i].name, values[i])) {
                LS_LOG_ERROR << kAttributes[i].missing;
                return E_INVALIDARG;
            }
        }
        RecordTypeInfo type;
        type.name = values[0];
        type.uri = values[1];
        type.containerLevel = StringToLong(values[2]);
        type.containerLevelInclusive = values[3] == u"1";
        type.isFolder = IsContainerBehaviour(values[4]);
        // The default record type goes first.
        const auto at =
            type.name.Equals(defaultName.c_str()) ? _recordTypes.begin() : _recordTypes.end();
        _recordTypes.insert(at, std::move(type));
    }
    return S_OK;
}

// An already set _contentTypeId is kept, even one that names no loaded type. Otherwise useDefault
// takes GetDefaultContentTypeId; without useDefault, the first record type is used and the content
// type ids are ignored. _isFolder, once true, is never cleared here; otherwise it follows the
// chosen type.
void CKIVOHPRMFieldSetInfo::ChooseCurrentRecordType(bool useDefault) {
    if (_contentTypeId.empty() && useDefault) {
        _contentTypeId = GetDefaultContentTypeId();
    }
    if (_contentTypeId.empty() && !_recordTypes.empty()) {
        _contentTypeId = _recordTypes.front().uri;
    }
    if (_isFolder) {
        return;
    }
    for (const RecordTypeInfo& type : _recordTypes) {
        if (type.uri == _contentTypeId) {
            _isFolder = type.isFolder;
            return;
        }
    }
}

// Reads the form stored under CTDocumentPrefix joined with _contentTypeId (just the prefix when no
// type was chosen), then walks the selected definitions. Each kept definition gets a full
// attribute map, but only the record-type field and fields on the form join _fieldNames.
HRESULT CKIVOHPRMFieldSetInfo::LoadFields(ILSPropertyMap* repository, IXMLDOMDocument* catalogue) {
    const CStdStr& query = FieldDefinitionQuery();
    const DataEntryForm form(LSPropertyHelpers::getStrProp(
        repository, _bstr_t((CStdStr(NamedProperties::CTDocumentPrefix) + _contentTypeId).c_str()),
        CStdStr()));
    std::vector<LONG> positions;  // of the displayed fields, beside _fieldNames
    const IXMLDOMNodeListPtr definitions = catalogue->selectNodes(query.c_str());
    while (const IXMLDOMNodePtr definition = definitions->nextNode()) {
        CStdStr id;
        SelectedText(definition, u"Id", id);
        const bool userDefined = static_cast<bool>(definition->selectSingleNode(u"KIVORecordType"));
        // A definition with a KIVORecordType child is user-defined. It is dropped unless the
        // current record type uses it, and kept for every type when no type is chosen.
        if (userDefined && !_contentTypeId.empty() && !IsUsedBy(definition, _contentTypeId)) {
            continue;
        }
        // User-defined ids get the udf: prefix, so Priority becomes udf:Priority; the form is
        // still searched with the bare id.
        const CStdStr name = userDefined ? FormatString(u"udf:%s", id) : id;
        const CStdStr propertyName = FieldPropertyName(name);
        const std::optional<FormPlacement> placement = form.Find(id);
        FieldAttributeMap attributes;
        CStdStr type;
        // PFFormat is the one element every definition must have; without it the whole load fails
        // with E_INVALIDARG.
        if (!SelectedText(definition, u"PFFormat", type)) {
            LS_LOG_ERROR << "No type found";
            return E_INVALIDARG;
        }
        CStdStr displayName;
        SelectedText(definition, u"Caption", displayName);
        CStdStr length(u"0");
        SelectedText(definition, u"Property/Length", length);
        CStdStr readOnly(u"false");
        SelectedText(definition, u"Property/IsReadOnly", readOnly);
        attributes[u"name"] = name;
        attributes[u"displayName"] = displayName;
        attributes[u"type"] = type;
        attributes[u"length"] = length;
        attributes[u"readOnly"] = readOnly;
        // Required and lookup values come only from the form, so a field off the form has both
        // empty.
        attributes[u"required"] = placement ? placement->required : CStdStr();
        attributes[u"lookupValuesTsv"] = placement ? placement->lookupValuesTsv : CStdStr();
        attributes[u"multiEdit"] = u"true";
        attributes[u"uncheckedByDefault"] = u"false";
        attributes[u"defaultValue"] = CStdStr();
        ApplyFieldRules(repository, attributes);

        // A field defined again is described by its later definition, and listed once.
        const bool definedAgain = _fieldAttributes.contains(propertyName);
        _fieldAttributes[propertyName] = std::move(attributes);
        if (definedAgain) {
            LS_LOG_DIAG << "Field defined again: " << name;
            continue;
        }
        const bool isRecordType = name.Equals(u"RecordRecordType");
        const bool isPlacement =
            name.Equals(u"RecordContainer") || name.Equals(u"RecordClassification");
        // The record-type field is listed even when it is off the form, with position -1.
        // Container and classification are hidden from a new message even when placed.
        if ((isRecordType || placement) && !(_isNewMessage && isPlacement)) {
            _fieldNames.push_back(propertyName);
            positions.push_back(placement ? placement->position : -1);
        }
        const std::vector<CStdStr>& viewNames = DefaultViewFieldNames();
        // Matched with == against the configured names, so the columns follow the order of the
        // definitions, not the order of the setting.
        if (std::find(viewNames.begin(), viewNames.end(), name) != viewNames.end()) {
            _viewFieldNames.push_back(propertyName);
        }
    }
    SortDisplayedFields(positions);
    return S_OK;
}

// Adjusts the defaults by field name and by _isNewMessage and _isEmail. With all date settings at
// their defaults, the creation date keeps multiEdit "true" and uncheckedByDefault "false"; with
// UncheckEmailCreateDate on, an e-mail's creation date gets uncheckedByDefault "true".
void CKIVOHPRMFieldSetInfo::ApplyFieldRules(ILSPropertyMap* repository,
                                            FieldAttributeMap& attributes) const {
    const CStdStr& name = attributes[u"name"];
    if (name.Equals(u"RecordContainer") || name.Equals(u"RecordClassification")) {
        attributes[u"readOnly"] = u"true";
        attributes[u"required"] = u"false";
    }
    if (name.Equals(u"RecordRecordType") && !_isNewMessage) {
        attributes[u"readOnly"] = u"true";
    }
    if (name.Equals(u"RecordAssignee") && _isNewMessage) {
        attributes[u"defaultValue"] = DefaultAssignee(repository);
    }
    if (name.Equals(u"RecordDateCreated")) {
        const DateCreatedSettings& settings = GetDateCreatedSettings();
        // The requirement is dropped for a new message when the setting suppresses it for all new
        // items, or for a new e-mail when e-mails may not require it.
        if (_isNewMessage &&
            ((_isEmail && !settings.allowEmailRequired) || settings.suppressNewItemRequired)) {
            attributes[u"required"] = u"false";
        }
        // SuppressNewItemRequiredDateCreated extends both e-mail switches below to non-e-mail
        // items, whether new or not.
        const bool emailOrSuppressed = _isEmail || settings.suppressNewItemRequired;
        attributes[u"multiEdit"] = BoolText(!(settings.noMultiEditForEmail && emailOrSuppressed));
        attributes[u"uncheckedByDefault"] = BoolText(settings.uncheckForEmail && emailOrSuppressed);
    }
}

// Forces -1 for the record-type field, so it sorts first even when placed on the form; every other
// displayed field has a form position. stable_sort keeps definition order among equal positions.
// For example, positions 3, -1 (record type) and 0 give the record type, then the field at 0, then
// the field at 3. Any exception is reported under the innerInitializeRepos name and not rethrown.
void CKIVOHPRMFieldSetInfo::SortDisplayedFields(std::vector<LONG>& positions) {
    try {
        // The record-type field comes first, the others in the order of their page items.
        std::vector<std::pair<LONG, CStdStr>> displayed;
        for (std::size_t i = 0; i < _fieldNames.size(); ++i) {
            const bool recordType = _fieldNames[i] == kRecordTypePropertyName;
            displayed.emplace_back(recordType ? -1 : positions[i], std::move(_fieldNames[i]));
        }
        std::stable_sort(displayed.begin(), displayed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < displayed.size(); ++i) {
            _fieldNames[i] = std::move(displayed[i].second);
        }
    } catch (...) {
        HandleInterfaceException("CKIVOHPRMFieldSetInfo::innerInitializeRepos", __FILE__, __LINE__,
                                 nullptr);
    }
}
