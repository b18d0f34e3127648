#pragma once
// The language of the user's interface.

#include <string>

namespace platform {

// The ISO 639 name of the user's language ("de"), from the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set: the leading letters of its first entry, so that
// "de_DE.UTF-8" gives "de". Unset, "C", "POSIX" and values without a leading letter give "en".
std::u16string UserUILanguageName();

}  // namespace platform
