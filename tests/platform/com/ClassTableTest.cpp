/*
 * Tests the process-wide class table behind CLSIDFromProgID, CoCreateInstance and OleRun. It
 * covers built-in XML classes found by ProgID in any case, failures for unknown names and classes,
 * checks on context, aggregation and out pointers, a registered class taking over a built-in
 * ProgID with a factory that can fail, and OleRun through a runnable object. Registrations stay in
 * the table across tests until unregistered.
 */
#include <gtest/gtest.h>

#include "platform/com/ClassTable.h"
#include "platform/com/ComActivation.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/net/XmlHttpRequest.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/XmlDom.h"
#include "tests/support/FakeDispatch.h"
#include "tests/support/FakeXmlHttp.h"

namespace {

constexpr CLSID kTestClass = platform::GuidOf("{6F8A135D-02ED-4FC2-82E6-B38496CFCC0D}");

// Creates an object the way the program does: ProgID, CLSCTX_ALL, IUnknown, OleRun.
HRESULT CreateByProgId(const char16_t* progId, IUnknown** object) {
    CLSID clsid;
    // Each step runs only after the one before succeeded, and the first failure is what the
    // function returns.
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                              reinterpret_cast<void**>(object));
    }
    if (SUCCEEDED(hr)) {
        hr = OleRun(*object);
    }
    return hr;
}

TEST(ClassTableTest, BuiltInClassesAreFoundByProgIdInAnyCase) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"MSXML2.xmlhttp", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_XMLHTTP);
    ASSERT_EQ(CLSIDFromProgID(u"msxml2.DOMDocument", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DOMDocument);

    IUnknownPtr http;
    ASSERT_EQ(CreateByProgId(u"msxml2.XMLHTTP", &http), S_OK);
    EXPECT_TRUE(IXMLHTTPRequestPtr(http));
    IUnknownPtr document;
    ASSERT_EQ(CreateByProgId(u"msxml2.DOMDocument", &document), S_OK);
    EXPECT_TRUE(IXMLDOMDocument2Ptr(document));
}

TEST(ClassTableTest, UnknownNamesAndClassesFail) {
    CLSID clsid = kTestClass;
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
    // A failed lookup overwrites the caller's CLSID with CLSID_NULL.
    EXPECT_EQ(clsid, CLSID_NULL);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);

    FakeDispatch* stale = FakeDispatch::Create();
    IUnknown* object = stale;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stale->Refs(), 1u) << "the out pointer is overwritten, not released";
    stale->Release();
}

TEST(ClassTableTest, CreationChecksContextAndAggregation) {
    IUnknown* object = nullptr;
    // The built-in class is not offered for a local-server-only context, so it counts as not
    // registered there.
    EXPECT_EQ(CoCreateInstance(CLSID_XMLHTTP, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    FakeDispatch* outer = FakeDispatch::Create();
    // A non-null outer object is refused, since the class does not support aggregation.
    EXPECT_EQ(CoCreateInstance(CLSID_XMLHTTP, outer, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);
    outer->Release();
    EXPECT_EQ(CoCreateInstance(CLSID_XMLHTTP, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    // Asking for an interface the class lacks fails and leaves the out pointer null.
    EXPECT_EQ(CoCreateInstance(CLSID_XMLHTTP, nullptr, CLSCTX_INPROC_SERVER, uuidof<IXMLDOMNode>(),
                               reinterpret_cast<void**>(&object)),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(ClassTableTest, RegisteredClassTakesOverAProgIdAndCanFail) {
    HRESULT answer = E_OUTOFMEMORY;
    int made = 0;
    // Registering with an existing ProgID, matched without regard to case, redirects that name to
    // this class.
    platform::ClassTable::Register(kTestClass, u"Msxml2.XMLHTTP", [&](REFIID iid, void** object) {
        ++made;
        *object = nullptr;
        if (FAILED(answer)) {
            return answer;
        }
        FakeDispatch* fake = FakeDispatch::Create();
        // QueryInterface adds the caller's reference and Release drops the creation one, leaving
        // the caller the only holder.
        const HRESULT hr = fake->QueryInterface(iid, object);
        fake->Release();
        return hr;
    });
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid), S_OK);
    EXPECT_EQ(clsid, kTestClass);

    IUnknownPtr object;
    // The factory's failure comes straight out of CoCreateInstance, and OleRun is never reached.
    EXPECT_EQ(CreateByProgId(u"msxml2.XMLHTTP", &object), E_OUTOFMEMORY);
    EXPECT_FALSE(object);
    answer = S_OK;
    EXPECT_EQ(CreateByProgId(u"msxml2.XMLHTTP", &object), S_OK);
    EXPECT_TRUE(object);
    // Both factory calls count, the failed one included.
    EXPECT_EQ(made, 2);

    // Released before unregistering, so no fake object is left alive.
    object = nullptr;
    platform::ClassTable::Unregister(kTestClass);
    // After unregistering, the ProgID resolves to nothing; the built-in mapping does not come
    // back.
    EXPECT_EQ(CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(FakeDispatch::Alive(), 0);
}

TEST(ClassTableTest, OleRunRunsObjectsThatCanBeRun) {
    // The script is shared with the fake, so failures set after creation still affect the live
    // object.
    auto script = std::make_shared<testsupport::FakeXmlHttpScript>();
    testsupport::FakeXmlHttp::Register(script);
    IUnknownPtr object;
    EXPECT_EQ(CreateByProgId(u"msxml2.XMLHTTP", &object), S_OK);

    script->failures["Run"] = E_ACCESSDENIED;
    // OleRun reaches the object's Run, whose scripted failure is returned unchanged.
    EXPECT_EQ(OleRun(object), E_ACCESSDENIED);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);

    FakeDispatch* plain = FakeDispatch::Create();
    EXPECT_EQ(OleRun(plain), S_OK) << "an object without IRunnableObject counts as running";
    plain->Release();
}

}  // namespace
