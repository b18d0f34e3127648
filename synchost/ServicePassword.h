#pragma once
// The password of the service URL, given apart from the command line (which every local user
// can read): from the variable KIVO_SERVICE_PASSWORD, or from the first line of a file that no
// one but its owner, the user, can open. One typed in the URL itself is blanked in the
// program's command line once it has been read.

#include <optional>
#include <string>

namespace synchost {

inline constexpr char kServicePasswordVariable[] = "KIVO_SERVICE_PASSWORD";

// `url` with the password given apart (read from `file` when it is not empty, else the
// variable's when it is set and not empty) as its user-info's password, with the URL's user
// (an empty one when it has none); `url` itself when neither gives one. nullopt with `error`
// when the file cannot be used, when both give one, or when the URL holds a password too.
std::optional<std::string> WithServicePassword(const std::string& url, const std::string& file,
                                               std::string& error);

// Overwrites, in place, the password of the user-info of the first URL in `text`.
void BlankUrlPassword(char* text);

}  // namespace synchost
