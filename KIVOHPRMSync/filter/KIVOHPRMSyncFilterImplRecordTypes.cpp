#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/SearchPager.h"
#include "KIVOHPRMSync/filter/XmlNodeText.h"

namespace {

// The catalogue version the stored one must have ("HPRMSync.CtInfoFromServerVer").
LONG GetCtInfoFromServerVer() {
    static const LONG version = static_cast<LONG>(
        LSSetting::GetInstance().GetUserDword(u"HPRMSync.CtInfoFromServerVer", 0));
    return version;
}

// The ServiceAPI search that selects the record types ("HPRMSync.RecordTypeQuery").
CStdStr GetRecordTypeQuery() {
    static const CStdStr query =
        LSSetting::GetInstance().GetUserString(u"HPRMSync.RecordTypeQuery", u"active");
    return query;
}

// An attribute's name and text, in the order they are written.
using Attributes = std::vector<std::pair<const char16_t*, CStdStr>>;

void SetAttributes(IXMLDOMElement* element, const Attributes& attributes) {
    for (const auto& [name, value] : attributes) {
        element->setAttribute(name, _variant_t(value.c_str()));
    }
}

// Creates an element of `document` named `name` and appends it to `parent`.
IXMLDOMNodePtr AppendElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const char16_t* name) {
    return parent->appendChild(document->createElement(name));
}

// The attributes of a catalogue record type from its entry of a record-type reply.
Attributes RecordTypeAttributes(const Json::Value& type) {
    const CStdStr rule = GetPropertyValueText(type, "RecordTypeContainerRule");
    return {
        {u"Name", GetPropertyValueText(type, "RecordTypeName")},
        {u"Uri", RecordUriText(GetJsonInt(type, "Uri", 0))},
        {u"UsualBehaviour", GetPropertyValueText(type, "RecordTypeUsualBehaviour")},
        {u"ContainerLevel", GetJsonValueInt64AsWString(JsonMember(type, "RecordTypeLevel"), u"0")},
        {u"ContainerLevelInclusive", rule == u"ByLevelInclusive" ? u"1" : u"0"},
    };
}

// The record type's own document: its attributes and its data-entry form as JSON text.
CStdStr PerTypeDocument(const Attributes& attributes, const Json::Value& form) {
    const IXMLDOMDocument2Ptr document = CLSBaseWS::LoadXml(u"<RecordType version='1'/>");
    const IXMLDOMElementPtr root = document->selectSingleNode(u"/RecordType");
    SetAttributes(root, attributes);
    const IXMLDOMElementPtr definition = document->createElement(u"DataEntryFormDefinition");
    // JsonCpp's default styled text, widened through the ANSI code page.
    const CStdStr formText(Json::writeString(Json::StreamWriterBuilder(), form));
    definition->put_text(formText.c_str());
    root->appendChild(definition);
    return CStdStr(document->get_xml());
}

// The catalogue document while it is built.
class CatalogueBuilder {
public:
    CatalogueBuilder() : document_(CLSBaseWS::LoadXml(u"<metadata version='2'/>")) {
        const IXMLDOMNodePtr metadata = document_->selectSingleNode(u"/metadata");
        propertyDescriptions_ = AppendElement(document_, metadata, u"PropertyDescriptions");
        recordTypes_ = AppendElement(document_, metadata, u"RecordTypes");
    }

    // Adds the record type of a reply entry; answers its document's property name and text.
    std::pair<CStdStr, CStdStr> AddRecordType(const Json::Value& type) {
        const Attributes attributes = RecordTypeAttributes(type);
        const IXMLDOMElementPtr element = document_->createElement(u"RecordType");
        SetAttributes(element, attributes);
        uriByName_[attributes[0].second] = attributes[1].second;
        recordTypes_->appendChild(element);
        return {CStdStr(NamedProperties::CTDocumentPrefix) + attributes[1].second,
                PerTypeDocument(attributes, JsonMember(type, "DataEntryFormDefinition"))};
    }

    // Copies the property definitions of a property-definitions reply, marking each field
    // with the record types that use it.
    void AddPropertyDefinitions(IXMLDOMDocument* reply,
                                const KIVOHPRMSyncFilterImpl::FieldUseMap& fieldUse) {
        IXMLDOMNodeListPtr definitions;
        if (reply != nullptr) {
            definitions =
                reply->selectNodes(u"/*/PropertiesAndFields/Property/Value/PropertyOrFieldDef");
        }
        if (!definitions || definitions->get_length() == 0) {
            LS_LOG_DIAG << "No Properties or fields ";
            return;
        }
        while (const IXMLDOMNodePtr definition = definitions->nextNode()) {
            CStdStr isAField;
            if (SelectedText(definition, u"./IsAField", isAField) && isAField.Equals(u"true")) {
                MarkRecordTypes(definition, fieldUse);
            }
            propertyDescriptions_->appendChild(definition);
        }
    }

    CStdStr Text() const { return CStdStr(document_->get_xml()); }

private:
    // Appends "KIVORecordType" with a "uri" for each known record type of the field's use
    // list, in list order.
    void MarkRecordTypes(IXMLDOMNode* definition,
                         const KIVOHPRMSyncFilterImpl::FieldUseMap& fieldUse) {
        const IXMLDOMNodePtr marker = AppendElement(document_, definition, u"KIVORecordType");
        CStdStr caption;
        if (!SelectedText(definition, u"./Caption", caption)) {
            return;
        }
        const auto uses = fieldUse.find(caption);
        if (uses == fieldUse.end()) {
            return;
        }
        for (CStdStr name : Tokenize(uses->second, u",")) {
            const auto uri = uriByName_.find(name.Trim());
            if (uri != uriByName_.end()) {
                AppendElement(document_, marker, u"uri")->put_text(uri->second.c_str());
            }
        }
    }

    IXMLDOMDocument2Ptr document_;
    IXMLDOMNodePtr propertyDescriptions_;
    IXMLDOMNodePtr recordTypes_;
    std::map<CStdStr, CStdStr> uriByName_;  // a later record type of a name wins
};

// The elements of a reply's "Results" (an array or an object); none for anything else.
std::vector<const Json::Value*> ResultElements(const Json::Value& reply) {
    const Json::Value& results = JsonMember(reply, "Results");
    std::vector<const Json::Value*> elements;
    if (results.isArray() || results.isObject()) {
        for (const Json::Value& element : results) {
            elements.push_back(&element);
        }
    }
    return elements;
}

// The paged URL of `base` for the page that starts at `start`.
CStdStr PageUrl(const CStdStr& base, LONG start) {
    return base + FormatString(u"&pageSize=%d&start=%d", GetPageSize(), start);
}

// Adds the record types of every page of the record-type search; their documents go into
// `perType` and, when `writeTo` is set, to that map at once.
void AddRecordTypes(CatalogueBuilder& catalogue, const CStdStr& serviceUrl,
                    ILSShutdownInformer* informer, ILSPropertyMap* writeTo,
                    KIVOHPRMSyncFilterImpl::PerTypeDocuments& perType) {
    const CStdStr base = FormatString(
        u"%s/RecordType?q=%s&properties=RecordTypeUsualBehaviour,RecordTypeName,"
        u"RecordTypeLevel,RecordTypeContainerRule,RecordTypeContentsRule,"
        u"DataEntryFormDefinition&format=json",
        serviceUrl, GetRecordTypeQuery());
    SearchPager::ForEachPage(
        "Record type search",
        [&](LONG start, Json::Value& reply) {
            Json::Reader reader;
            const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(PageUrl(base, start), reply,
                                                                      reader, informer);
            if (FAILED(hr)) {
                throw hr;
            }
        },
        [&](const Json::Value& reply) {
            for (const Json::Value* type : ResultElements(reply)) {
                auto [name, document] = catalogue.AddRecordType(*type);
                if (writeTo != nullptr) {
                    LSPropertyHelpers::trySetStrProp(writeTo, name.c_str(), document);
                }
                perType[name] = std::move(document);
            }
            return true;
        });
}

// The property-definitions reply as the XML document the request parsed.
IXMLDOMDocument2Ptr GetPropertyDefinitions(const CStdStr& serviceUrl,
                                           ILSShutdownInformer* informer) {
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request, u"GET", serviceUrl + u"/PropertyDefs?TrimType=Record&Get=All&format=xml",
        _variant_t(), ServiceApiContentMode::Json, informer);
    if (FAILED(hr)) {
        throw hr;
    }
    return IXMLDOMDocument2Ptr(IDispatchPtr(request->responseXML(), false));
}

// One page of field definitions: the parsed reply of `url`.
Json::Value GetFieldDefinitionPage(const CStdStr& url, ILSShutdownInformer* informer) {
    const std::unique_ptr<ILSHttpRequest> request = CLSBaseWS::CreateHttpRequest();
    LS_LOG_DIAG << " url Request:" << url;
    const HRESULT hr =
        request->open(u"GET", url.c_str(), _variant_t(true), _variant_t(u""), _variant_t(u""));
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to open request object" << LogHr(hr);
        throw hr;
    }
    CLSBaseWS::PerformAsyncVariantSend(request, url, _variant_t(), informer);
    const CStdStr text(request->responseText());
    Json::Reader reader;
    Json::Value reply;
    if (!ParseWideJson(reader, text, reply)) {
        LS_LOG_ERROR << "Failed to parse response";
        if (!text.empty()) {
            LS_LOG_ERROR << "Response:\n" << text;
            LS_LOG_ERROR << "Reader error:\n" << reader.getFormattedErrorMessages();
        }
        throw E_FAIL;
    }
    return reply;
}

// The text of a record type's attribute that must be there; `message` and the throw of
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when it is not.
CStdStr RequiredAttribute(IXMLDOMElement* element, const char16_t* name, const char* message) {
    CStdStr text;
    if (!AttributeText(element, name, text)) {
        LS_LOG_ERROR << message;
        throw HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    return text;
}

// The entry of a catalogue record type; false for a skipped one (not a container when
// `containersOnly`).
bool ReadRecordType(IXMLDOMElement* element, bool containersOnly, RecordTypeEntry& entry) {
    entry.UsualBehaviour = RequiredAttribute(element, u"UsualBehaviour",
                                             ":Unable to get value for attribute: UsualBehaviour");
    if (containersOnly && !IsContainerBehaviour(entry.UsualBehaviour)) {
        return false;
    }
    entry.Name = RequiredAttribute(element, u"Name", "Unable to get value for attribute: Name");
    CStdStr level;
    AttributeText(element, u"ContainerLevel", level);
    CStdStr inclusive;
    AttributeText(element, u"ContainerLevelInclusive", inclusive);
    const CStdStr uri =
        RequiredAttribute(element, u"Uri", ":Unable to get value for attribute: Uri");
    entry.Uri = ParseRecordUri(uri);
    entry.ContainerLevel = ToInt(level);
    entry.ContainerLevelInclusive = inclusive == u"1";
    return true;
}

// `a` and `b` hold the same text. Byte-wise: the character-wise comparison of UTF-16 strings
// is many times slower, and a catalogue is large.
bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// True when GetCTInfo would answer `catalogue` from `map` without building: the map holds
// it, for the configured version. The text is compared as the map hands it out, without a
// copy of its own: a page of listed sub-folders asks for the record types once each.
bool IsStoredCatalogue(ILSPropertyMap* map, const CStdStr& catalogue) {
    if (map == nullptr || catalogue.empty()) {
        return false;
    }
    BSTR value = nullptr;
    const HRESULT hr = map->get_ItemStr(NamedProperties::CTInfo, &value);
    const _bstr_t stored(value, false);
    if (FAILED(hr) || !SameText(std::u16string_view(stored, stored.length()), catalogue)) {
        return false;
    }
    bool found = false;
    return LSPropertyHelpers::hasNumProp(map, NamedProperties::CTInfoVer, found) ==
           GetCtInfoFromServerVer();
}

// The record types of a catalogue text, in document order.
RecordTypeEntries ParseRecordTypes(const CStdStr& catalogue, bool containersOnly) {
    const IXMLDOMDocument2Ptr document = CLSBaseWS::LoadXml(CStdStr());
    if (document->loadXML(catalogue.c_str()) != VARIANT_TRUE) {
        LS_LOG_ERROR << "Unable to load xml for CTInfo";
        throw E_FAIL;
    }
    RecordTypeEntries entries;
    const IXMLDOMNodeListPtr types = document->selectNodes(u"/metadata/RecordTypes/RecordType");
    while (const IXMLDOMElementPtr type = types->nextNode()) {
        RecordTypeEntry entry;
        if (ReadRecordType(type, containersOnly, entry)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace

CStdStr KIVOHPRMSyncFilterImpl::GetCTInfo(const CStdStr& serviceUrl, ILSPropertyMap* repositoryMap,
                                          ILSShutdownInformer* informer,
                                          PerTypeDocuments& perTypeDocuments) {
    CStdStr stored;
    LONG storedVersion = 0;
    if (repositoryMap != nullptr) {
        stored = LSPropertyHelpers::getStrProp(repositoryMap, NamedProperties::CTInfo, CStdStr());
        bool found = false;
        storedVersion =
            LSPropertyHelpers::hasNumProp(repositoryMap, NamedProperties::CTInfoVer, found);
    }
    const bool versionDiffers = storedVersion != GetCtInfoFromServerVer();
    if (!stored.empty() && !versionDiffers) {
        return stored;
    }
    ILSPropertyMap* const writeTo = versionDiffers ? repositoryMap : nullptr;

    CatalogueBuilder catalogue;
    AddRecordTypes(catalogue, serviceUrl, informer, stored.empty() ? nullptr : writeTo,
                   perTypeDocuments);
    const FieldUseMap fieldUse = GetFieldDefinitions(serviceUrl, informer);
    catalogue.AddPropertyDefinitions(GetPropertyDefinitions(serviceUrl, informer), fieldUse);
    CStdStr text = catalogue.Text();
    // The version marks the stored catalogue: it is written only over a catalogue that was.
    if (writeTo != nullptr) {
        const HRESULT hr = LSPropertyHelpers::trySetStrProp(writeTo, NamedProperties::CTInfo, text);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Failed to store the record-type catalogue " << LogHr(hr);
        } else {
            writeTo->put_ItemNum(NamedProperties::CTInfoVer, GetCtInfoFromServerVer());
        }
    }
    return text;
}

KIVOHPRMSyncFilterImpl::FieldUseMap KIVOHPRMSyncFilterImpl::GetFieldDefinitions(
    const CStdStr& serviceUrl, ILSShutdownInformer* informer) {
    CStdStr trimmed(serviceUrl);
    const CStdStr base = trimmed.TrimRight(u"/") +
                         u"/FieldDefinition?q=all&properties=FieldDefinitionName,"
                         u"FieldDefinitionIsUsedByRecordTypes&format=json";
    FieldUseMap fieldUse;
    SearchPager::ForEachPage(
        "Field definition search",
        [&](LONG start, Json::Value& reply) {
            reply = GetFieldDefinitionPage(PageUrl(base, start), informer);
        },
        [&](const Json::Value& reply) {
            for (const Json::Value* definition : ResultElements(reply)) {
                fieldUse[GetPropertyValueText(*definition, "FieldDefinitionName")] =
                    GetPropertyValueText(*definition, "FieldDefinitionIsUsedByRecordTypes");
            }
            return true;
        });
    return fieldUse;
}

RecordTypeEntries KIVOHPRMSyncFilterImpl::GetRecordTypes(const CStdStr& serviceUrl,
                                                         ILSPropertyMap* repositoryMap,
                                                         bool containersOnly,
                                                         ILSShutdownInformer* informer) {
    ParsedRecordTypes& parsed = _parsedRecordTypes[containersOnly ? 1 : 0];
    if (parsed.parsed && IsStoredCatalogue(repositoryMap, parsed.catalogue)) {
        return parsed.entries;
    }
    PerTypeDocuments discarded;
    CStdStr catalogue = GetCTInfo(serviceUrl, repositoryMap, informer, discarded);
    if (!parsed.parsed || !SameText(parsed.catalogue, catalogue)) {
        // A failed parse leaves the last good one in place.
        RecordTypeEntries entries = ParseRecordTypes(catalogue, containersOnly);
        parsed = {true, std::move(catalogue), std::move(entries)};
    }
    return parsed.entries;
}

LONG KIVOHPRMSyncFilterImpl::FindRecordTypeLevel(const RecordTypeEntries& entries, LONGLONG uri) {
    if (const RecordTypeEntry* entry = FindRecordTypeEntry(entries, uri)) {
        return entry->ContainerLevel;
    }
    LS_LOG_ERROR << "record type not found recordTypeUri:" << uri;
    return 0;
}

void KIVOHPRMSyncFilterImpl::UpdateContentTypeInfo() {
    PerTypeDocuments perType;
    CStdStr catalogue = GetCTInfo(_serviceUrl, _repositoryMap, _shutdownInformer, perType);
    for (auto& [name, document] : perType) {
        _nameValuePairsForRootFolder[name] = std::move(document);
    }
    _ctInfo = std::move(catalogue);
    _itemFieldSetCache.Reset();
}
