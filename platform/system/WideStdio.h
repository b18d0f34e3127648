#pragma once
// Runtime streams opened from UTF-16 paths.

#include <cstdio>

// Opens `path` in mode "rb" or "wb" (other modes: EINVAL) into *file; 0, or the errno value
// with *file null. "wb" creates the file with mode 0600 or truncates it, and does not follow a
// symbolic link in the last part of the path (ELOOP).
int _wfopen_s(std::FILE** file, const char16_t* path, const char16_t* mode);
