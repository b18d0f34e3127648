#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/RunningInstance.h"
#include "platform/com/ComActivation.h"

namespace CLSBaseWS {
namespace {

constexpr char16_t kDomDocumentProgId[] = u"msxml2.DOMDocument";

// A new document; null when it cannot be created.
IXMLDOMDocument2Ptr CreateDocument() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kDomDocumentProgId, &clsid))) {
        return nullptr;
    }
    IXMLDOMDocument2* document = nullptr;
    CreateRunningInstance(clsid, uuidof<IXMLDOMDocument2>(), reinterpret_cast<void**>(&document));
    return IXMLDOMDocument2Ptr(document, false);
}

}  // namespace

IXMLDOMDocument2Ptr LoadXml(const CStdStr& text) {
    IXMLDOMDocument2Ptr document = CreateDocument();
    if (!text.empty()) {
        // A text that does not parse leaves the document empty; callers find no nodes.
        document->loadXML(_bstr_t(text.c_str()));
    }
    return document;
}

}  // namespace CLSBaseWS
