#pragma once
// HttpQueryInfoW's answer from a reply's head (platform/WinInet.h describes the levels and
// the buffer sizes); FALSE with the last error set on failure.

#include "platform/net/HttpReplyHead.h"
#include "platform/net/WinInetTypes.h"

namespace platform {

// ERROR_INVALID_PARAMETER for a level or modifier that is not supported, or no length.
BOOL AnswerHttpQuery(const HttpReplyHead& head, DWORD level, void* buffer, DWORD* length);
// True when `level` (with its modifiers) is one AnswerHttpQuery supports.
bool IsSupportedHttpQuery(DWORD level);

}  // namespace platform
