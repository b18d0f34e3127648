#pragma once
// MD5 digests of texts, byte ranges and files, handed back as GUID text: the 16 digest bytes
// read as a little-endian GUID in its braced upper-case form. The digest of no data is
// "{D98C1DD4-008F-04B2-E980-0998ECF8427E}". An empty text is the file operations' answer for
// "no hash" (an empty file or a failure) and is never a digest.

#include <cstddef>
#include <functional>

#include "CorvaneCommon/CStdStr.h"
#include "platform/system/Handle.h"

namespace CLSHash {

// Asked before every block of a file; true stops the hashing.
using CancelCallback = std::function<bool()>;

// Throws a bare unsigned 32-bit 0 (after an error line) when MD5 fails, the int 9999 when
// the digest is not 16 bytes.
CStdStr GetHashForData(const void* data, std::size_t length);
// The hash of the text's UTF-16LE units (no terminator) after lower-casing A to Z only.
// Throws as GetHashForData.
CStdStr GetHashForString(CStdStr text);
// The hash of the file's bytes; empty for an empty file, a file that cannot be opened or read,
// and a cancel, each with its log line. Never throws for a file or digest problem.
CStdStr GetHashForLocalFile(const CStdStr& path, CancelCallback isCancelled);
// The same over an open handle with read access, from the file's first byte whatever the
// handle's position; `name` is for log lines only. Read in blocks of 64 KiB.
CStdStr GetHashForFileHandle(HANDLE file, const CStdStr& name, CancelCallback isCancelled);

}  // namespace CLSHash
