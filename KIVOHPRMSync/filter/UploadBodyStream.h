#pragma once
// The body of an upload as a read-only stream: a head, the first bytes of an open file and a
// tail, read in that order while the body is sent, so that the file is never held in memory.
// The file's part has the size the file had when it was opened; a file that yields fewer
// bytes fails the read (STG_E_READFAULT, after an error line) instead of making a shorter
// body. Read on the sending thread; not for use from two threads at once.

#include <string>

#include "CorvaneCommon/CStdStr.h"
#include "CorvaneCommon/FileHandleHolder.h"
#include "platform/com/ComObject.h"
#include "platform/com/IStream.h"

class UploadBodyStream final : public platform::ComObject<IStream> {
public:
    // A new stream with one reference, positioned at its start, over `head`, the first
    // `fileSize` bytes of `file` (read from its start; the stream owns it) and `tail`. `path`
    // names the file in the log.
    static UploadBodyStream* Create(std::string head, FileHandleHolder file, ULONGLONG fileSize,
                                    std::string tail, CStdStr path);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    // S_FALSE when fewer bytes than asked were left; STG_E_READFAULT when the file could not
    // be read or ended early.
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    // Read-only: STG_E_ACCESSDENIED.
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    // Type STGTY_STREAM and the body's size; no name.
    HRESULT Stat(STATSTG* stat, DWORD flags) override;

    // The size of the body: head, file part and tail.
    ULONGLONG Size() const { return head_.size() + fileSize_ + tail_.size(); }

private:
    UploadBodyStream(std::string head, FileHandleHolder file, ULONGLONG fileSize, std::string tail,
                     CStdStr path);

    // Copies from `bytes` (starting at body offset `start`) what lies at the position.
    ULONG CopyFrom(const std::string& bytes, ULONGLONG start, char* out, ULONG size);
    // Reads from the file what lies at the position; false when it fails or ends early.
    bool ReadFile(char* out, ULONG size, ULONG& read);

    std::string head_;
    FileHandleHolder file_;
    ULONGLONG fileSize_;
    std::string tail_;
    CStdStr path_;
    ULONGLONG position_ = 0;      // in the body
    ULONGLONG filePosition_ = 0;  // of the open file
};
