#include "platform/BuiltInClasses.h"

#include "platform/com/ClassTable.h"
#include "platform/net/XmlHttpRequest.h"
#include "platform/xml/DomDocument.h"

namespace platform {
namespace {

// A factory that makes a new `Object` and hands out the interface asked for.
template <class Object>
ClassFactory FactoryOf() {
    return [](REFIID iid, void** object) -> HRESULT {
        if (object == nullptr) {
            return E_POINTER;
        }
        Object* created = Object::Create();
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    };
}

}  // namespace

void RegisterBuiltInClasses() {
    ClassTable::Register(CLSID_XMLHTTP, XmlHttpProgId, FactoryOf<XmlHttpRequest>());
    ClassTable::Register(CLSID_DOMDocument, DomDocumentProgId, FactoryOf<DomDocument>());
}

}  // namespace platform
