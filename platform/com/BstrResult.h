#pragma once
// Filling a BSTR out argument of a COM method from text.

#include <string_view>

#include "platform/com/Bstr.h"

namespace platform {

// *out = a new BSTR holding `text` (full length). E_POINTER for a null `out`, E_OUTOFMEMORY.
HRESULT ReturnBstr(std::u16string_view text, BSTR* out);
// As ReturnBstr, from UTF-8 (an invalid sequence becomes "?").
HRESULT ReturnUtf8AsBstr(std::string_view text, BSTR* out);

}  // namespace platform
