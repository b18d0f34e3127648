/*
 * Implements the node operations that DomNodeMethods forwards to, over a pugixml xpath_node that
 * holds either a node or an attribute. Reads turn the node into UTF-8 and hand it out as a BSTR.
 * Selections convert the UTF-16 query, evaluate it from the context node and sort the result
 * before wrapping it in DomNode or DomNodeList objects that share the tree. Writes change the
 * pugixml tree in place, and std::bad_alloc becomes E_OUTOFMEMORY at each entry point.
 */
#include "platform/xml/DomNodeMethods.h"

#include <new>
#include <string>

#include "platform/com/BstrResult.h"
#include "platform/text/CodePage.h"
#include "platform/xml/DomNode.h"
#include "platform/xml/DomNodeList.h"

namespace platform::dom {
namespace {

// Collects the text and CDATA of a subtree in document order (the walk is not recursive, so
// a deep document does not exhaust the stack).
class TextCollector final : public pugi::xml_tree_walker {
public:
    // Answers true for each node, so the walk never stops early, and only text and CDATA are kept.
    // For <a>x<b>y</b><![CDATA[z]]></a> the text is "xyz".
    bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text += node.value();
        }
        return true;
    }
    std::string text;
};

class StringWriter final : public pugi::xml_writer {
public:
    // Printing one node may call write several times, and each call appends, so the text builds up
    // in order.
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

// An attribute or a non-element node gives its own value, while an element or document gives the
// joined text of its descendants.
std::string StringValue(const pugi::xpath_node& selected) {
    if (selected.attribute()) {
        return selected.attribute().value();
    }
    pugi::xml_node node = selected.node();
    if (node.type() != pugi::node_element && node.type() != pugi::node_document) {
        return node.value();
    }
    TextCollector collector;
    node.traverse(collector);
    return std::move(collector.text);
}

// Only &, < and " are escaped, and other characters pass through, so a value a<"b gives
// name="a&lt;&quot;b".
std::string AttributeXml(const pugi::xml_attribute& attribute) {
    std::string xml = attribute.name();
    xml += "=\"";
    for (const char* c = attribute.value(); *c != '\0'; ++c) {
        switch (*c) {
            case '&':
                xml += "&amp;";
                break;
            case '<':
                xml += "&lt;";
                break;
            case '"':
                xml += "&quot;";
                break;
            default:
                xml += *c;
        }
    }
    return xml + "\"";
}

HRESULT Evaluate(const pugi::xpath_node& context, BSTR query, pugi::xpath_node_set& found) {
    try {
        const std::string text = Utf16ToUtf8(std::u16string_view(query, SysStringLen(query)));
        // A query that does not compile, or that yields something other than a node set, throws
        // xpath_exception, which becomes E_FAIL.
        const pugi::xpath_query compiled(text.c_str());
        found = compiled.evaluate_node_set(context);
        // The set may come back in reverse order for reverse axes, and sorting puts it in document
        // order so list indexes and nextNode follow the document.
        found.sort();
        return S_OK;
    } catch (const pugi::xpath_exception&) {
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The place where `parent` can take `child` as its last child: an element, or a document
// that has no element yet when `child` is one.
bool CanHold(const pugi::xml_node& parent, const pugi::xml_node& child) {
    if (parent.type() == pugi::node_element) {
        return true;
    }
    // A document takes any non-element child, but takes an element only while it has no element
    // child, so it keeps a single document element.
    return parent.type() == pugi::node_document &&
           (child.type() != pugi::node_element || !parent.find_child([](pugi::xml_node node) {
               return node.type() == pugi::node_element;
           }));
}

}  // namespace

HRESULT Text(const pugi::xpath_node& node, BSTR* text) {
    try {
        return ReturnUtf8AsBstr(StringValue(node), text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Xml(const pugi::xpath_node& node, BSTR* xml) {
    try {
        // An attribute has no node to print, so its XML is built by AttributeXml.
        if (node.attribute()) {
            return ReturnUtf8AsBstr(AttributeXml(node.attribute()), xml);
        }
        StringWriter writer;
        // An empty indent with format_raw writes the node with no added whitespace or line breaks.
        node.node().print(writer, "", pugi::format_raw);
        return ReturnUtf8AsBstr(writer.text, xml);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SelectSingle(const DomTree& tree, const pugi::xpath_node& context, BSTR query,
                     IXMLDOMNode** node) {
    if (node == nullptr) {
        return E_POINTER;
    }
    *node = nullptr;
    pugi::xpath_node_set found;
    const HRESULT hr = Evaluate(context, query, found);
    if (FAILED(hr)) {
        return hr;
    }
    // An empty selection is not an error: S_FALSE with the null node set above.
    if (found.empty()) {
        return S_FALSE;
    }
    *node = DomNode::Create(tree, found.first());
    return S_OK;
}

HRESULT SelectAll(const DomTree& tree, const pugi::xpath_node& context, BSTR query,
                  IXMLDOMNodeList** nodes) {
    if (nodes == nullptr) {
        return E_POINTER;
    }
    *nodes = nullptr;
    pugi::xpath_node_set found;
    const HRESULT hr = Evaluate(context, query, found);
    if (FAILED(hr)) {
        return hr;
    }
    *nodes = DomNodeList::Create(tree, std::move(found));
    return S_OK;
}

HRESULT PutText(const pugi::xpath_node& node, BSTR text) {
    try {
        const std::string value = Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
        if (node.attribute()) {
            pugi::xml_attribute attribute = node.attribute();
            // set_value fails only when it cannot allocate, hence E_OUTOFMEMORY.
            return attribute.set_value(value.c_str()) ? S_OK : E_OUTOFMEMORY;
        }
        pugi::xml_node target = node.node();
        // A document's content is refused before anything is removed, so it stays intact.
        if (target.type() == pugi::node_document) {
            return E_FAIL;
        }
        if (target.type() != pugi::node_element) {
            return target.set_value(value.c_str()) ? S_OK : E_OUTOFMEMORY;
        }
        // Every child, elements included, goes first, and an empty value then leaves the element
        // with no children rather than an empty text node.
        while (target.first_child()) {
            target.remove_child(target.first_child());
        }
        if (!value.empty() && !target.append_child(pugi::node_pcdata).set_value(value.c_str())) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AppendChild(const DomTree& tree, const pugi::xpath_node& parent, IXMLDOMNode* child,
                    IXMLDOMNode** appended) {
    if (appended != nullptr) {
        *appended = nullptr;
    }
    // A null child or any IXMLDOMNode that is not a DomNode casts to null and gives E_INVALIDARG,
    // as does a DomNode that stands for an attribute.
    auto* source = dynamic_cast<DomNode*>(child);
    if (source == nullptr || source->Node().attribute()) {
        return E_INVALIDARG;
    }
    const pugi::xml_node moved = source->Node().node();
    pugi::xml_node target = parent.node();
    if (parent.attribute() || !CanHold(target, moved)) {
        return E_FAIL;
    }
    try {
        pugi::xml_node placed;
        if (source->OwnTree() == tree) {
            // append_move returns a null node when moved is target or one of its ancestors, which
            // becomes E_FAIL below.
            placed = target.append_move(moved);
        } else {
            // The subtree is deep-copied and the source stays in its own tree, but a never-placed
            // element is rebound by Place, so its object now refers to the copy.
            placed = target.append_copy(moved);
            if (placed && source->IsStandalone()) {
                source->Place(tree, placed);
            }
        }
        if (!placed) {
            return E_FAIL;
        }
        if (appended != nullptr) {
            *appended = DomNode::Create(tree, pugi::xpath_node(placed));
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::dom
