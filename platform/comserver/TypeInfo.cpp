/*
 * Answers name lookups for one dual interface from the member list of a loaded library. library_
 * keeps that library alive, and with it the interface that dual_ refers to.
 */
#include "platform/comserver/TypeInfo.h"

#include <algorithm>

#include "platform/text/LetterCase.h"

namespace platform {

TypeInfo* TypeInfo::Create(std::shared_ptr<const TypeLibrary> library,
                           const DispatchInterface& dual) {
    return new TypeInfo(std::move(library), dual);
}

TypeInfo::TypeInfo(std::shared_ptr<const TypeLibrary> library, const DispatchInterface& dual)
    : library_(std::move(library)), dual_(dual) {}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
    if (names == nullptr || ids == nullptr || count == 0) {
        return E_INVALIDARG;
    }
    // Every id starts as DISPID_UNKNOWN, and only ids[0] is ever set. With count 2, a known first
    // name still returns DISP_E_UNKNOWNNAME, with ids[0] filled and ids[1] left unknown.
    std::fill_n(ids, count, DISPID_UNKNOWN);
    if (names[0] == nullptr) {
        return DISP_E_UNKNOWNNAME;
    }
    const auto member = std::find_if(
        dual_.members.begin(), dual_.members.end(),
        [&](const DispatchMember& m) { return EqualsIgnoringCaseAZ(m.name, names[0]); });
    if (member == dual_.members.end()) {
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = member->id;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

}  // namespace platform
