#pragma once
// The stand-in host's property map of the repository, a folder or an item: the host side's typed
// values and custom store, kept between runs as JSON (ToJson, FromJson). Every value keeps its
// type, and dates and doubles come back bit for bit, since the filter compares dates exactly.

#include <json/json.h>

#include "hostapi/PropertyMapStore.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "synchost/HostObjects.h"

namespace synchost {

class HostPropertyMap final : public platform::ComObject<hostapi::PropertyMapStore>,
                              private HostObjects {
public:
    // A new empty map holding one reference for the caller.
    static HostPropertyMap* Create() { return new HostPropertyMap; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Answer<ILSPropertyMap, IDispatch>(iid, object);
    }

    // {"values": {name: {"<type>": value}}, "custom": {name: text}}, the types being "text",
    // "number", "date", "bool", "double" and "currency" (a VT_CY's 64-bit count as text).
    // Other VARIANTs are not kept.
    Json::Value ToJson() const;
    // Adds the values of `json` (made by ToJson); false when it is not of that shape.
    bool FromJson(const Json::Value& json);
    // Stores every value of `other` here, replacing values of the same name.
    void CopyValuesFrom(const HostPropertyMap& other);

private:
    HostPropertyMap() = default;
    ~HostPropertyMap() override = default;
};

using HostMapPtr = _com_ptr_t<HostPropertyMap>;

// A new empty map, held.
inline HostMapPtr NewHostMap() {
    return HostMapPtr(HostPropertyMap::Create(), false);
}

}  // namespace synchost
