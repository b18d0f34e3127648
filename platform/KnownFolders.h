#pragma once
// Folders of the user's session.

#include <string>

namespace platform {

// The user's Documents folder: $XDG_DOCUMENTS_DIR, else $HOME/Documents; empty when neither
// variable is set.
std::u16string DocumentsFolder();

}  // namespace platform
