/*
 * Read walks the body by the single offset `position_`, and comparing it with the head's size and
 * with head plus file size picks the part each pass copies from. Head and tail are copied straight
 * from memory through CopyFrom, and the file part goes through ReadFile. `filePosition_` mirrors
 * where the open file stands, so reads in sequence need no seek. Seek only moves `position_`, and
 * the next file read then seeks the file to match.
 */
#include "KIVOHPRMSync/filter/UploadBodyStream.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "CorvaneCommon/LogMacros.h"

UploadBodyStream* UploadBodyStream::Create(std::string head, FileHandleHolder file,
                                           ULONGLONG fileSize, std::string tail, CStdStr path) {
    return new UploadBodyStream(std::move(head), std::move(file), fileSize, std::move(tail),
                                std::move(path));
}

UploadBodyStream::UploadBodyStream(std::string head, FileHandleHolder file, ULONGLONG fileSize,
                                   std::string tail, CStdStr path)
    : head_(std::move(head)),
      file_(std::move(file)),
      fileSize_(fileSize),
      tail_(std::move(tail)),
      path_(std::move(path)) {}

HRESULT UploadBodyStream::QueryInterface(REFIID iid, void** object) {
    return Answer<IStream, ISequentialStream>(iid, object);
}

HRESULT UploadBodyStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (buffer == nullptr && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    char* out = static_cast<char*>(buffer);
    ULONG done = 0;
    HRESULT hr = S_OK;
    // Each pass serves one part only, so a request crossing a boundary takes several passes. For
    // example, with a 10-byte head, a 100-byte file, position 8 and size 20, the first pass copies
    // 2 head bytes and the second reads 18 file bytes at file offset 0.
    while (done < size && position_ < Size()) {
        ULONG got = 0;
        if (position_ < head_.size()) {
            got = CopyFrom(head_, 0, out + done, size - done);
        } else if (position_ < head_.size() + fileSize_) {
            if (!ReadFile(out + done, size - done, got)) {
                hr = STG_E_READFAULT;
            }
        } else {
            got = CopyFrom(tail_, head_.size() + fileSize_, out + done, size - done);
        }
        // Bytes from a short file read still count and move the position before the loop stops, so
        // `*read` reports them with the error.
        done += got;
        position_ += got;
        if (FAILED(hr)) {
            break;
        }
    }
    if (read != nullptr) {
        *read = done;
    }
    // At the end of the body, a read of any nonzero size yields 0 bytes and S_FALSE.
    return FAILED(hr) ? hr : done < size ? S_FALSE : S_OK;
}

ULONG UploadBodyStream::CopyFrom(const std::string& bytes, ULONGLONG start, char* out, ULONG size) {
    // The caller only calls this while `position_` lies inside this string's part, so `offset` is
    // below its size and `count` is at least 1.
    const size_t offset = static_cast<size_t>(position_ - start);
    const ULONG count = static_cast<ULONG>(std::min<size_t>(bytes.size() - offset, size));
    std::memcpy(out, bytes.data() + offset, count);
    return count;
}

bool UploadBodyStream::ReadFile(char* out, ULONG size, ULONG& read) {
    const ULONGLONG offset = position_ - head_.size();
    // The offsets differ only after a Seek or a failed read, so sequential reads skip fseeko.
    if (offset != filePosition_) {
        if (fseeko(file_.Get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
            LS_LOG_ERROR << "Error on reading file " << path_;
            return false;
        }
        filePosition_ = offset;
    }
    // The read is capped at what is left of the file part, so bytes the file gained after it was
    // opened never enter the body.
    const size_t wanted = static_cast<size_t>(std::min<ULONGLONG>(fileSize_ - offset, size));
    read = static_cast<ULONG>(std::fread(out, 1, wanted, file_.Get()));
    filePosition_ += read;
    if (read == wanted) {
        return true;
    }
    // A short read is either a stream error or an early end of file, and each gets its own log
    // line.
    if (std::ferror(file_.Get()) != 0) {
        LS_LOG_ERROR << "Error on reading file " << path_;
    } else {
        LS_LOG_ERROR << "File " << path_ << " ended after " << filePosition_ << " of " << fileSize_
                     << " bytes";
    }
    // Clears the error and end-of-file flags so they do not linger into a later read after a Seek.
    std::clearerr(file_.Get());
    return false;
}

HRESULT UploadBodyStream::Write(const void*, ULONG, ULONG* written) {
    if (written != nullptr) {
        *written = 0;
    }
    return STG_E_ACCESSDENIED;
}

HRESULT UploadBodyStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    // SeekTarget works out the target from the present position, the body size, `move` and
    // `origin`, and writes it into `position_`. On failure its error is returned and nothing is
    // reported in `position`.
    if (const HRESULT hr = platform::SeekTarget(position_, Size(), move, origin, position_);
        FAILED(hr)) {
        return hr;
    }
    if (position != nullptr) {
        position->QuadPart = position_;
    }
    return S_OK;
}

// The flags are ignored because no name is ever filled in.
HRESULT UploadBodyStream::Stat(STATSTG* stat, DWORD) {
    if (stat == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = Size();
    return S_OK;
}
