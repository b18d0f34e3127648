#pragma once
// The type information of one dual interface of a loaded type library.

#include <memory>

#include "platform/com/ComObject.h"
#include "platform/com/ITypeInfo.h"
#include "platform/comserver/TypeLibrary.h"

namespace platform {

class TypeInfo final : public ComObject<ITypeInfo> {
public:
    // A new object with one reference for the caller; `dual` is an interface of `library`.
    static TypeInfo* Create(std::shared_ptr<const TypeLibrary> library,
                            const DispatchInterface& dual);

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Answer<ITypeInfo>(iid, object);
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;

private:
    TypeInfo(std::shared_ptr<const TypeLibrary> library, const DispatchInterface& dual);

    std::shared_ptr<const TypeLibrary> library_;
    const DispatchInterface& dual_;
};

}  // namespace platform
