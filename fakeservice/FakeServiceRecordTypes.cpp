// The record-type family: the paged record-type and field-definition searches, and the
// property definitions as XML.

#include <algorithm>
#include <string_view>

#include "fakeservice/FakeServicePaging.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

// The page of `objects` (in uri order) that "start" (from 1) and "pageSize" ask for, each
// with the requested properties; every object when no page size is given.
template <class Object>
ScriptedHttpReply SearchPage(const FakeServiceCall& call, std::string_view type,
                             const std::map<std::int64_t, Object>& objects) {
    // The object count doubles as the default page size, so a request without "pageSize" gets
    // every object on one page.
    const auto count = static_cast<std::int64_t>(objects.size());
    const FakePage page = PageOf(call.model, call.request.PositiveQuery("start", 1),
                                 call.request.PositiveQuery("pageSize", count), count);
    const std::vector<std::string> properties = call.request.QueryList("properties");
    Json::Value results(Json::arrayValue);
    std::int64_t index = 0;
    // The map is walked in key order with a running index. Only the objects whose index falls in
    // [page.first, page.end) are written out, so the page follows uri order.
    for (const auto& [uri, object] : objects) {
        if (index >= page.first && index < page.end) {
            results.append(call.model.Object(type, uri, properties));
        }
        ++index;
    }
    return JsonReply(JsonResults(std::move(results), page.hasMore));
}

// Only '&', '<' and '>' are replaced; quotes pass through unchanged, since the text only ever
// lands inside element content here.
std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string XmlElement(std::string_view name, std::string_view text) {
    return "<" + std::string(name) + ">" + XmlEscaped(text) + "</" + std::string(name) + ">";
}

// Optional members are written only when set. The inner <Property> element appears only when a
// length or a read-only flag is present.
std::string DefinitionXml(const FakePropertyDefinition& definition) {
    std::string xml = "<PropertyOrFieldDef>";
    if (definition.caption) {
        xml += XmlElement("Caption", *definition.caption);
    }
    xml += XmlElement("Id", definition.id);
    if (definition.isAField) {
        xml += XmlElement("IsAField", *definition.isAField);
    }
    xml += XmlElement("PFFormat", definition.format);
    if (definition.length || definition.readOnly) {
        xml += "<Property>";
        if (definition.length) {
            xml += XmlElement("Length", std::to_string(*definition.length));
        }
        if (definition.readOnly) {
            // A read-only flag that is set but false is still written as "false"; only an unset
            // flag is left out.
            xml += XmlElement("IsReadOnly", *definition.readOnly ? "true" : "false");
        }
        xml += "</Property>";
    }
    return xml + "</PropertyOrFieldDef>";
}

}  // namespace

ScriptedHttpReply SearchRecordTypes(const FakeServiceCall& call) {
    return SearchPage(call, "RecordType", call.model.recordTypes);
}

ScriptedHttpReply SearchFieldDefinitions(const FakeServiceCall& call) {
    return SearchPage(call, "FieldDefinition", call.model.fieldDefinitions);
}

// Builds the XML reply by hand instead of through JsonReply, with status 200 and an XML content
// type.
ScriptedHttpReply ReadPropertyDefinitions(const FakeServiceCall& call) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><PropertyDefsResponse>"
        "<PropertiesAndFields>";
    // Each definition is keyed by its id and written in the order of model.propertyDefinitions.
    for (const FakePropertyDefinition& definition : call.model.propertyDefinitions) {
        xml += "<Property>" + XmlElement("Key", definition.id) + "<Value>" +
               DefinitionXml(definition) + "</Value></Property>";
    }
    xml += "</PropertiesAndFields><ResponseStatus/></PropertyDefsResponse>";
    ScriptedHttpReply reply;
    reply.status = 200;
    reply.reason = ReasonOf(200);
    reply.headers = {{"Content-Type", "application/xml; charset=utf-8"}};
    reply.body = std::move(xml);
    return reply;
}

}  // namespace fakeservice
