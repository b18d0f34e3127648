#pragma once
// Local paths, joined with "/".

#include "CorvaneCommon/CStdStr.h"

// `path` with "/" appended when it does not end with one; an empty path gives "/".
CStdStr WithTrailingSlash(const CStdStr& path);
// The folder of `path` up to and including its last "/"; empty when it has none.
CStdStr FolderOf(const CStdStr& path);
// True when something exists at `path`; `isFolder` tells whether it is a folder.
bool PathExists(const CStdStr& path, bool* isFolder = nullptr);
