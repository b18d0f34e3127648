#pragma once
// The permission masks the service writes for a user who may do everything, and who may only read.

namespace testsupport {

inline constexpr const char16_t* kFullMask = u"0x7FFFFFFFFFFFFFFF";
inline constexpr const char16_t* kReadOnlyMask = u"0x0000000000000001";

}  // namespace testsupport
