#include <gtest/gtest.h>

#include "platform/com/ComActivation.h"
#include "platform/xml/XmlDom.h"
#include "tests/support/FakeXmlHttp.h"
#include "tests/support/ThrownHResult.h"

namespace {

using testsupport::FakeXmlHttp;
using testsupport::FakeXmlHttpReply;
using testsupport::FakeXmlHttpScript;

// Creates the object the same way a caller would, going through the ProgID. If creation fails, the
// returned pointer stays empty.
IXMLHTTPRequestPtr NewRequest() {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid), S_OK);
    IXMLHTTPRequestPtr request;
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, uuidof<IXMLHTTPRequest>(),
                     reinterpret_cast<void**>(&request));
    return request;
}

TEST(FakeXmlHttpTest, AnswersFromTheScriptAndRecordsWhatItWasAsked) {
    auto script = std::make_shared<FakeXmlHttpScript>();
    // busy's last field is 2: after send, the first two readyState reads still show 1 and the
    // third shows 4. done has 0, so it is complete on the first read.
    FakeXmlHttpReply busy{503, u"Service Unavailable", {{u"Retry-After", u"10"}}, "", 2};
    FakeXmlHttpReply done{1223, u"", {}, "<a>ok</a>", 0};
    script->replies = {busy, done};
    FakeXmlHttp::Register(script);

    IXMLHTTPRequestPtr first = NewRequest();
    // Before open, reading the status throws E_PENDING through the smart pointer's error handling.
    EXPECT_EQ(ThrownHResult([&] { first->get_status(); }), E_PENDING);
    first->open(u"GET", u"http://server/x", true, u"", u"");
    first->setRequestHeader(u"Accept", u"application/json");
    first->send();
    EXPECT_EQ(first->get_readyState(), 1);
    EXPECT_EQ(first->get_readyState(), 1);
    EXPECT_EQ(first->get_readyState(), 4);
    EXPECT_EQ(first->get_status(), 503);
    // Header lookup ignores case: "retry-after" finds "Retry-After".
    EXPECT_EQ(_bstr_t(first->getResponseHeader(u"retry-after")), _bstr_t(u"10"));

    IXMLHTTPRequestPtr second = NewRequest();
    second->open(u"GET", u"http://server/x", true, u"", u"");
    second->send();
    EXPECT_EQ(second->get_readyState(), 4);
    // Status 1223 is passed through unchanged.
    EXPECT_EQ(second->get_status(), 1223);
    IXMLDOMDocument2Ptr document = second->get_responseXML();
    EXPECT_EQ(_bstr_t(document->selectSingleNode(u"/a")->get_text()), _bstr_t(u"ok"));
    // Releasing the last reference is what sets record.released on the first object.
    first = nullptr;

    ASSERT_EQ(script->objects.size(), 2u);
    const auto& record = *script->objects[0];
    EXPECT_TRUE(record.released);
    EXPECT_EQ(record.url, u"http://server/x");
    EXPECT_EQ(record.headers.size(), 1u);
    EXPECT_EQ(record.sentBodies.size(), 1u);
    // The three readyState reads of the first object were counted.
    EXPECT_EQ(record.readyStateReads, 3);
}

TEST(FakeXmlHttpTest, FailsWhereScripted) {
    auto script = std::make_shared<FakeXmlHttpScript>();
    FakeXmlHttp::Register(script);
    script->failures["create"] = E_OUTOFMEMORY;
    CLSID clsid;
    CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              E_OUTOFMEMORY);

    // Send fails with access denied, and every QueryInterface fails until that entry is erased.
    script->failures = {{"send", E_ACCESSDENIED}, {"QueryInterface", E_NOINTERFACE}};
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // Building the smart pointer queries for IXMLHTTPRequest, and that query is scripted to fail,
    // so the pointer is empty.
    EXPECT_FALSE(IXMLHTTPRequestPtr(object));
    script->failures.erase("QueryInterface");
    IXMLHTTPRequestPtr request(object);
    // request holds its own reference from the successful query, so the creation reference can be
    // dropped here.
    object->Release();
    request->open(u"GET", u"http://server/x");
    EXPECT_EQ(ThrownHResult([&] { request->send(); }), E_ACCESSDENIED);
    // A failed send records no body.
    EXPECT_TRUE(script->objects.back()->sentBodies.empty());
}

}  // namespace
