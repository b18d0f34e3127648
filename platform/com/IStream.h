#pragma once
// ISequentialStream and IStream: a byte stream with a seek position. Only the members that
// the program uses are declared: Read, Write, Seek and Stat.

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/system/LargeInteger.h"
#include "platform/text/SystemTime.h"

// Seek origins.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Stat flags and storage types.
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGTY_STREAM = 2;

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

class ISequentialStream;
LS_DECLARE_INTERFACE_ID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");

class ISequentialStream : public IUnknown {
public:
    // Up to `size` bytes from the position; *read (when not null) gets the count. S_OK, or
    // S_FALSE when fewer bytes than asked were left.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    // Writes `size` bytes at the position, growing the stream as needed.
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

class IStream;
LS_DECLARE_INTERFACE_ID(IStream, "{0000000C-0000-0000-C000-000000000046}");

class IStream : public ISequentialStream {
public:
    // Moves the position by `move` from `origin`; *position (when not null) gets the new one.
    // STG_E_INVALIDFUNCTION for a position before the start or an unknown origin.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    ~IStream() = default;
};

LS_SMARTPTR_TYPEDEF(ISequentialStream);
LS_SMARTPTR_TYPEDEF(IStream);

namespace platform {

// The position that IStream::Seek moves to from `position` in a stream of `size` bytes; S_OK,
// or STG_E_INVALIDFUNCTION for a position before the start or an unknown origin.
inline HRESULT SeekTarget(ULONGLONG position, ULONGLONG size, LARGE_INTEGER move, DWORD origin,
                          ULONGLONG& target) {
    LONGLONG base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    LONGLONG moved = 0;
    if (__builtin_add_overflow(base, move.QuadPart, &moved) || moved < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    target = static_cast<ULONGLONG>(moved);
    return S_OK;
}

}  // namespace platform
