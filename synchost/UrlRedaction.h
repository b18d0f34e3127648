#pragma once
// Texts the program prints never show a password: the user-info of every URL in them
// ("http://user:secret@host/...") is replaced by "[redacted]".

#include <string>
#include <string_view>

namespace synchost {

// `text` with the user-info of each URL in it redacted.
std::string WithoutUserInfo(std::string_view text);

// The URL `url` without the password of its user-info ("http://user@host/..."): what may be
// stored to tell which service and user a folder syncs.
std::string WithoutPassword(std::string_view url);

}  // namespace synchost
