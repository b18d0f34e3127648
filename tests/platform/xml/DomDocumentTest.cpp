/*
 * Checks the XML DOM document that COM activation hands out for the msxml2.DOMDocument ProgID,
 * through its smart-pointer wrapper methods and their raw_ forms. The fixture makes each document
 * with CLSIDFromProgID and CoCreateInstance and compares strings through Text. Tests cover what
 * loadXML accepts and what a failed load leaves behind, XPath selection and node lists, the text
 * and xml each node reports, building trees with createElement, appendChild and setAttribute, and
 * moving or copying nodes. Wrapper methods throw on failure, so HRESULTs are read from raw_ calls
 * or through ThrownHResult.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/ComActivation.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/XmlDom.h"
#include "tests/support/ThrownHResult.h"

namespace {

class DomDocumentTest : public testing::Test {
protected:
    IXMLDOMDocument2Ptr NewDocument() {
        CLSID clsid;
        // Resolving the ProgID first means the document is found through the same class
        // registration any other caller would use.
        EXPECT_EQ(CLSIDFromProgID(u"msxml2.DOMDocument", &clsid), S_OK);
        IXMLDOMDocument2Ptr document;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, uuidof<IXMLDOMDocument2>(),
                                   reinterpret_cast<void**>(&document)),
                  S_OK);
        return document;
    }

    IXMLDOMDocument2Ptr Load(const char16_t* xml) {
        IXMLDOMDocument2Ptr document = NewDocument();
        // The failure message shows the rejected input, narrowed through _bstr_t, so a failing
        // case in a table can be told apart.
        EXPECT_EQ(document->loadXML(xml), VARIANT_TRUE) << std::string(_bstr_t(xml));
        return document;
    }

    static std::u16string Text(const _bstr_t& text) {
        // A _bstr_t may hold a null BSTR for an empty string, so null becomes u"" with length 0;
        // passing length() keeps any embedded null characters.
        return std::u16string(text.GetBSTR() == nullptr ? u"" : text.GetBSTR(), text.length());
    }
};

TEST_F(DomDocumentTest, LoadsWellFormedTextOnly) {
    const struct {
        const char16_t* xml;
        VARIANT_BOOL loaded;
    } cases[] = {
        {u"<a/>", VARIANT_TRUE},
        {u"<?xml version='1.0' encoding='UTF-8'?><!-- c --><a x='1'><b>t</b></a>", VARIANT_TRUE},
        {u"", VARIANT_FALSE},
        {u"not xml", VARIANT_FALSE},
        {u"<a><b></a>", VARIANT_FALSE},
        {u"<a/><b/>", VARIANT_FALSE},
        {u"<a/>text", VARIANT_FALSE},
        {u"{\"json\": true}", VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        IXMLDOMDocument2Ptr document = NewDocument();
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check below proves loadXML writes
        // its answer on rejection too.
        VARIANT_BOOL loaded = 7;
        const HRESULT hr = document->raw_loadXML(_bstr_t(c.xml), &loaded);
        EXPECT_EQ(loaded, c.loaded) << std::string(_bstr_t(c.xml));
        // A rejected text is not an error: raw_loadXML answers S_FALSE, so the wrapper does not
        // throw and only the flag shows the failure.
        EXPECT_EQ(hr, c.loaded == VARIANT_TRUE ? S_OK : S_FALSE);
    }
}

TEST_F(DomDocumentTest, AFailedLoadLeavesAnEmptyDocument) {
    IXMLDOMDocument2Ptr document = Load(u"<a>old</a>");
    // Taken before the reload to show that a node outlives the content it was selected from.
    IXMLDOMNodePtr old = document->selectSingleNode(u"/a");
    EXPECT_EQ(document->loadXML(u"<broken"), VARIANT_FALSE);
    // The failed load discards the old tree rather than keeping it.
    EXPECT_FALSE(document->selectSingleNode(u"/*"));
    EXPECT_EQ(Text(document->get_xml()), u"");
    EXPECT_EQ(Text(old->get_text()), u"old") << "a node keeps the tree it came from";
}

TEST_F(DomDocumentTest, DocumentTypeDeclarationsAreRefusedAndNothingIsExpanded) {
    IXMLDOMDocument2Ptr document = NewDocument();
    EXPECT_EQ(document->loadXML(u"<!DOCTYPE a [<!ENTITY e 'expanded'>]><a>&e;</a>"), VARIANT_FALSE);
    EXPECT_EQ(document->loadXML(u"<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>"), VARIANT_FALSE);
    // Without a declaration an unknown entity reference stays text.
    document = Load(u"<a>&e;&amp;&#65;</a>");
    // The undeclared &e; stays as literal text while &amp; and &#65; are still resolved, giving
    // "&e;" + "&" + "A".
    EXPECT_EQ(Text(document->selectSingleNode(u"/a")->get_text()), u"&e;&A");
}

TEST_F(DomDocumentTest, PrefixedNamesMatchLiterallyWithoutNamespaces) {
    IXMLDOMDocument2Ptr document = Load(
        u"<m:error xmlns:m='http://example.com/odata'><m:code>42</m:code>"
        u"<m:message>Record locked</m:message></m:error>");
    // The prefix is matched as part of the name, so these queries find the elements without any
    // namespace mapping being set.
    document->setProperty(u"SelectionLanguage", _variant_t(u"XPath"));
    IXMLDOMNodePtr message = document->selectSingleNode(u"//m:message");
    ASSERT_TRUE(message);
    EXPECT_EQ(Text(message->get_text()), u"Record locked");
    EXPECT_EQ(Text(document->selectSingleNode(u"//m:code")->get_text()), u"42");
    EXPECT_FALSE(document->selectSingleNode(u"//message")) << "the prefix is part of the name";
    EXPECT_FALSE(document->selectSingleNode(u"//x:message"));
}

TEST_F(DomDocumentTest, TextIsTheStringValueOfTheNode) {
    IXMLDOMDocument2Ptr document =
        Load(u"<r><e a='v'>one <i>two</i><![CDATA[ <three>]]></e><f/>\u00fc</r>");
    // Text joins all descendant text, including the CDATA content unescaped, and leaves out
    // attribute values.
    EXPECT_EQ(Text(document->selectSingleNode(u"//e")->get_text()), u"one two <three>");
    EXPECT_EQ(Text(document->selectSingleNode(u"//e/@a")->get_text()), u"v");
    EXPECT_EQ(Text(document->selectSingleNode(u"//f")->get_text()), u"");
    EXPECT_EQ(Text(document->get_text()), u"one two <three>\u00fc");
    EXPECT_EQ(Text(document->selectSingleNode(u"//i")->get_xml()), u"<i>two</i>");
    // Serialization writes double quotes even where the source used single ones.
    EXPECT_EQ(Text(document->selectSingleNode(u"//e/@a")->get_xml()), u"a=\"v\"");
    EXPECT_EQ(Text(Load(u"<a x=\"1\"><b/></a>")->get_xml()), u"<a x=\"1\"><b/></a>");
}

TEST_F(DomDocumentTest, SelectsNodesInDocumentOrderAndNodesAnswerAsTheyAre) {
    IXMLDOMDocument2Ptr document = Load(
        u"<RecordTypes><RecordType Name='A'/><x><RecordType Name='B'/></x>"
        u"<RecordType Name='C'/></RecordTypes>");
    IXMLDOMNodeListPtr nodes = document->selectNodes(u"//RecordType");
    ASSERT_EQ(nodes->get_length(), 3);
    std::u16string names;
    // nextNode answers null past the end, which ends the loop; names come out in document order,
    // including the nested B.
    while (IXMLDOMNodePtr node = nodes->nextNode()) {
        names += Text(node->selectSingleNode(u"@Name")->get_text());
    }
    EXPECT_EQ(names, u"ABC");
    // reset rewinds the list so nextNode starts at the first node again.
    nodes->reset();
    EXPECT_TRUE(nodes->nextNode());
    // Index 3 is one past the last of three items and answers null rather than failing.
    EXPECT_FALSE(nodes->get_item(3));
    EXPECT_EQ(document->selectNodes(u"//None")->get_length(), 0);

    IXMLDOMElementPtr element = nodes->get_item(0);
    ASSERT_TRUE(element);
    EXPECT_EQ(Text(element->get_tagName()), u"RecordType");
    // Converting to the element pointer queries for IXMLDOMElement, which an attribute node does
    // not answer, so the pointer is null.
    EXPECT_FALSE(IXMLDOMElementPtr(document->selectSingleNode(u"//RecordType/@Name")));
    EXPECT_FALSE(IXMLDOMElementPtr(document)) << "the document is no element";
}

TEST_F(DomDocumentTest, MisuseFails) {
    IXMLDOMDocument2Ptr document = Load(u"<a/>");
    IXMLDOMNode* node = nullptr;
    // An unparseable path and an expression that yields a number instead of nodes both fail with
    // E_FAIL.
    EXPECT_EQ(document->raw_selectSingleNode(_bstr_t(u"//a["), &node), E_FAIL);
    EXPECT_EQ(document->raw_selectSingleNode(_bstr_t(u"count(//a)"), &node), E_FAIL);
    // No match is S_FALSE with the out pointer left null, not a failure.
    EXPECT_EQ(document->raw_selectSingleNode(_bstr_t(u"//b"), &node), S_FALSE);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(ThrownHResult([&] { document->selectNodes(u""); }), E_FAIL);
    // Only XPath is accepted as selection language.
    EXPECT_EQ(ThrownHResult([&] { document->setProperty(u"SelectionLanguage", u"XSLPattern"); }),
              E_INVALIDARG);
    EXPECT_EQ(ThrownHResult([&] { document->setProperty(u"NoSuchProperty", u"x"); }), E_FAIL);
}

TEST_F(DomDocumentTest, BuildsElementsWithAttributesInOrderAndText) {
    IXMLDOMDocument2Ptr document = Load(u"<metadata version='2'/>");
    IXMLDOMNodePtr metadata = document->selectSingleNode(u"/metadata");
    metadata->appendChild(document->createElement(u"PropertyDescriptions"));
    IXMLDOMNodePtr types = metadata->appendChild(document->createElement(u"RecordTypes"));
    IXMLDOMElementPtr type = document->createElement(u"RecordType");
    type->setAttribute(u"Name", _variant_t(u"Folder"));
    type->setAttribute(u"Uri", _variant_t(u"7"));
    // Setting an existing attribute replaces its value in place, so Name stays ahead of Uri in the
    // output.
    type->setAttribute(u"Name", _variant_t(u"Box & \"Crate\""));  // keeps its place
    types->appendChild(type);
    IXMLDOMElementPtr form = document->createElement(u"Form");
    form->put_text(u"{\n\t\"a\": \"<b>\"\n}");
    types->appendChild(form);

    const std::u16string xml = Text(document->get_xml());
    // Serialization escapes & and " in attribute values and < and > in text; newlines and tabs are
    // written as they are.
    EXPECT_EQ(xml,
              u"<metadata version=\"2\"><PropertyDescriptions/><RecordTypes>"
              u"<RecordType Name=\"Box &amp; &quot;Crate&quot;\" Uri=\"7\"/>"
              u"<Form>{\n\t\"a\": \"&lt;b&gt;\"\n}</Form></RecordTypes></metadata>");
    IXMLDOMDocument2Ptr reloaded = Load(xml.c_str());
    // Reloading gives back the exact texts that were set, so the escaping round-trips.
    EXPECT_EQ(Text(reloaded->selectSingleNode(u"//Form")->get_text()), u"{\n\t\"a\": \"<b>\"\n}");
    EXPECT_EQ(Text(reloaded->selectSingleNode(u"//RecordType/@Name")->get_text()),
              u"Box & \"Crate\"");

    form->put_text(u"");
    // Empty text leaves no child, so the element serializes in its short form.
    EXPECT_EQ(Text(form->get_xml()), u"<Form/>");
}

TEST_F(DomDocumentTest, GetAttributeAnswersSFalseAndNullWhenAbsent) {
    IXMLDOMElementPtr element = Load(u"<r a='1' b=''/>")->selectSingleNode(u"/r");
    VARIANT value;
    EXPECT_EQ(element->raw_getAttribute(_bstr_t(u"a"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    // Passing false attaches the returned BSTR without copying, so the _bstr_t frees it.
    EXPECT_EQ(Text(_bstr_t(value.bstrVal, false)), u"1");
    EXPECT_EQ(element->raw_getAttribute(_bstr_t(u"b"), &value), S_OK);
    EXPECT_EQ(Text(_bstr_t(value.bstrVal, false)), u"");
    // An absent attribute is S_FALSE with a VT_NULL value, unlike an empty one, which is S_OK with
    // an empty string.
    EXPECT_EQ(element->raw_getAttribute(_bstr_t(u"c"), &value), S_FALSE);
    EXPECT_EQ(value.vt, VT_NULL);
    EXPECT_EQ(element->raw_getAttribute(_bstr_t(u"A"), &value), S_FALSE) << "names match exactly";
}

TEST_F(DomDocumentTest, ANodeOfAnotherDocumentGoesInAsACopy) {
    IXMLDOMDocument2Ptr reply =
        Load(u"<r><Def a='1'><Id>x</Id><IsAField>TRUE</IsAField></Def></r>");
    IXMLDOMDocument2Ptr catalogue = Load(u"<metadata/>");
    IXMLDOMNodePtr definition = reply->selectSingleNode(u"//Def");

    // An element made by one document, placed under a node of another, follows its place:
    // what is appended to it later lands there too.
    IXMLDOMElementPtr marker = catalogue->createElement(u"KIVORecordType");
    // The element made by catalogue joins reply's tree in place; it is not copied.
    definition->appendChild(marker);
    IXMLDOMElementPtr uri = catalogue->createElement(u"uri");
    uri->put_text(u"5");
    marker->appendChild(uri);
    EXPECT_EQ(Text(definition->get_xml()),
              u"<Def a=\"1\"><Id>x</Id><IsAField>TRUE</IsAField>"
              u"<KIVORecordType><uri>5</uri></KIVORecordType></Def>");

    // Appending a node of another document inserts a copy, so the catalogue holds the same markup
    // while reply keeps its own Def.
    IXMLDOMNodePtr copy = catalogue->selectSingleNode(u"/metadata")->appendChild(definition);
    EXPECT_EQ(Text(catalogue->get_xml()),
              u"<metadata>" + Text(definition->get_xml()) + u"</metadata>");
    EXPECT_TRUE(reply->selectSingleNode(u"/r/Def")) << "the original stays in its document";
    IXMLDOMElementPtr(copy)->setAttribute(u"a", _variant_t(u"2"));
    // The copy is independent: changing its attribute leaves the original at 1.
    EXPECT_EQ(Text(reply->selectSingleNode(u"//Def/@a")->get_text()), u"1");
    EXPECT_EQ(Text(catalogue->selectSingleNode(u"//Def/@a")->get_text()), u"2");
}

TEST_F(DomDocumentTest, ANodeOfTheSameDocumentMoves) {
    IXMLDOMDocument2Ptr document = Load(u"<r><a><x/></a><b/></r>");
    IXMLDOMNodePtr x = document->selectSingleNode(u"//x");
    // Within one document appendChild moves the node, so a is left empty and x keeps its identity
    // for the next change.
    document->selectSingleNode(u"//b")->appendChild(x);
    EXPECT_EQ(Text(document->get_xml()), u"<r><a/><b><x/></b></r>");
    IXMLDOMElementPtr(x)->setAttribute(u"n", _variant_t(u"1"));
    EXPECT_EQ(Text(document->get_xml()), u"<r><a/><b><x n=\"1\"/></b></r>");
}

TEST_F(DomDocumentTest, BuildingMisuseFails) {
    IXMLDOMDocument2Ptr document = Load(u"<r a='1'><b/></r>");
    IXMLDOMNodePtr root = document->selectSingleNode(u"/r");
    IXMLDOMNodePtr b = document->selectSingleNode(u"//b");
    IXMLDOMNode* appended = nullptr;
    // A null node, an attribute or a document cannot be a child, which is E_INVALIDARG.
    EXPECT_EQ(root->raw_appendChild(nullptr, &appended), E_INVALIDARG);
    EXPECT_EQ(root->raw_appendChild(document->selectSingleNode(u"//@a"), &appended), E_INVALIDARG);
    EXPECT_EQ(root->raw_appendChild(document, &appended), E_INVALIDARG);
    // Appending r under its own descendant b would put r inside itself.
    EXPECT_EQ(b->raw_appendChild(root, &appended), E_FAIL) << "a node into itself";
    // The document already has a document element, so a second one is refused.
    EXPECT_EQ(document->raw_appendChild(document->createElement(u"second"), &appended), E_FAIL);
    EXPECT_EQ(document->selectSingleNode(u"//@a")->raw_appendChild(b, &appended), E_FAIL);
    // No failed call wrote an out pointer, and the tree is unchanged after all of them.
    EXPECT_EQ(appended, nullptr);
    EXPECT_EQ(Text(document->get_xml()), u"<r a=\"1\"><b/></r>");

    IXMLDOMElement* element = nullptr;
    EXPECT_EQ(document->raw_createElement(_bstr_t(u""), &element), E_INVALIDARG);
    EXPECT_EQ(element, nullptr);
    IXMLDOMElementPtr r = root;
    // Only string values are accepted for attributes; a long is a type mismatch, not converted.
    EXPECT_EQ(r->raw_setAttribute(_bstr_t(u"n"), _variant_t(5L)), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->raw_setAttribute(_bstr_t(u""), _variant_t(u"v")), E_INVALIDARG);
    EXPECT_EQ(ThrownHResult([&] { document->put_text(u"x"); }), E_FAIL);

    // An empty document takes one document element.
    IXMLDOMDocument2Ptr empty = NewDocument();
    empty->appendChild(empty->createElement(u"only"));
    EXPECT_EQ(Text(empty->get_xml()), u"<only/>");
}

TEST_F(DomDocumentTest, LoadsBytesByTheirMarkOrDeclaration) {
    const struct {
        std::string bytes;
        const char16_t* text;
    } cases[] = {
        {"<a>\xC3\xBC</a>", u"\u00fc"},
        {"\xEF\xBB\xBF<a>\xC3\xBC</a>", u"\u00fc"},
        {std::string("\xFF\xFE<\0a\0>\0\xFC\0<\0/\0a\0>\0", 18), u"\u00fc"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xFC</a>", u"\u00fc"},
    };
    for (const auto& c : cases) {
        // Create hands back an object holding one reference, released at the end of each case.
        platform::DomDocument* document = platform::DomDocument::Create();
        // Each case is the same one-character document in different byte forms and must load to
        // the same text; the third is built with an explicit length of 18 because it contains zero
        // bytes, which would end a plain C string.
        EXPECT_TRUE(document->LoadBytes(c.bytes)) << c.bytes;
        EXPECT_EQ(Text(document->selectSingleNode(u"/a")->get_text()), c.text) << c.bytes;
        document->Release();
    }
}

}  // namespace
