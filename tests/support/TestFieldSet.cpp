/*
 * Implements the field-set fake: initialisation counts its calls and keeps the given map pointers
 * without references, and raw_getFieldInfo logs every request, failing ones included, then hands
 * out a new TestFieldInfo copied from the first row whose name matches.
 */
#include "tests/support/TestFieldSet.h"

#include <algorithm>
#include <string_view>

#include "platform/text/CodePage.h"
#include "tests/support/TestFieldInfo.h"

namespace testsupport {

HRESULT TestFieldSet::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object, {{IID_IUnknown, this}, {uuidof<ILSKIVOFieldSetInfo>(), this}});
}

HRESULT TestFieldSet::raw_initializeFromReposWithAllFields(ILSPropertyMap* repository,
                                                           ILSPropertyMap* folder) {
    log_->calls.push_back("raw_initializeFromReposWithAllFields");
    ++initializations_;
    repository_ = repository;
    folder_ = folder;
    return initializeResult_;
}

HRESULT TestFieldSet::raw_getFieldInfo(BSTR propertyName, ILSKIVOFieldInfo** fieldInfo) {
    // A null BSTR is treated as empty, so it matches only a row with an empty name.
    const std::u16string_view name =
        propertyName == nullptr ? std::u16string_view()
                                : std::u16string_view(propertyName, SysStringLen(propertyName));
    log_->calls.push_back("raw_getFieldInfo " + platform::Utf16ToUtf8(name));
    if (fieldInfo == nullptr) {
        return E_POINTER;
    }
    const auto field = std::find_if(fields_.begin(), fields_.end(),
                                    [name](const TestField& f) { return f.name == name; });
    if (field == fields_.end()) {
        return E_INVALIDARG;
    }
    *fieldInfo = TestFieldInfo::Create(*field, log_);
    return S_OK;
}

}  // namespace testsupport
