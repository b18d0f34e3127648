/*
 * Formats a GUID into a fixed buffer and throws E_INVALIDARG when formatting fails.
 */
#include "CorvaneCommon/GuidToString.h"

CStdStr GuidToString(const GUID& guid) {
    OLECHAR text[platform::GuidTextLength + 1] = {};
    if (StringFromGUID2(guid, text, platform::GuidTextLength + 1) == 0) {
        throw E_INVALIDARG;
    }
    return CStdStr(text);
}
