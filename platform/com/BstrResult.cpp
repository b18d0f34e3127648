/*
 * Copies text into a new BSTR for an out argument, converting UTF-8 to UTF-16 first when needed.
 */
#include "platform/com/BstrResult.h"

#include "platform/text/CodePage.h"

namespace platform {

HRESULT ReturnBstr(std::u16string_view text, BSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // On allocation failure, *out is left null.
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT ReturnUtf8AsBstr(std::string_view text, BSTR* out) {
    return ReturnBstr(Utf8ToUtf16(text), out);
}

}  // namespace platform
