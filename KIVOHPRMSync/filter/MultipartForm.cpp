/*
 * Builds multipart/form-data text as a list of pieces split where delimiter lines go, then picks a
 * boundary that occurs nowhere else in the joined text. AddField and AddFileHeader each open a new
 * piece. Text joins the pieces with "--" and the boundary, and Fits compares the boundary's
 * occurrences with the number of delimiters. ChooseBoundary draws again up to kMostBoundaryDraws
 * times. The boundary source is a process-wide function, kept behind sourceLock and replaceable.
 */
#include "KIVOHPRMSync/filter/MultipartForm.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/hresult_exception.h"

namespace {

constexpr int kBoundaryRandomLength = 16;
constexpr int kMostBoundaryDraws = 8;
constexpr char16_t kBoundaryAlphabet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The number of letters and digits in kBoundaryAlphabet (26 + 26 + 10), not counting its
// terminator.
constexpr unsigned kAlphabetSize = 62;
// Random bytes at or above this would make some letters likelier than others.
constexpr unsigned kUnbiasedBytes = 256 - 256 % kAlphabetSize;

std::mutex sourceLock;
// A function-local static, built on first use; it is read and written only under sourceLock.
MultipartForm::BoundarySource& CurrentSource() {
    static MultipartForm::BoundarySource source;
    return source;
}

// `count` random bytes from the system; E_FAIL thrown after an error line when it has none.
void FillRandom(unsigned char* bytes, size_t count) {
    while (count > 0) {
        // getrandom may give fewer bytes than asked, so the loop moves on by what it got; EINTR is
        // retried.
        const ssize_t got = getrandom(bytes, count, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            LS_LOG_ERROR << "No random bytes for a multipart boundary, errno " << errno;
            throw E_FAIL;
        }
        bytes += got;
        count -= static_cast<size_t>(got);
    }
}

CStdStr RandomBoundary() {
    CStdStr boundary = MultipartForm::kBoundaryPrefix;
    const size_t length = boundary.size() + kBoundaryRandomLength;
    unsigned char bytes[32];
    // 32 bytes are drawn for 16 characters, so one draw is usually enough; the loop draws again
    // when dropped bytes leave it short.
    while (boundary.size() < length) {
        FillRandom(bytes, sizeof bytes);
        for (const unsigned char byte : bytes) {
            if (byte < kUnbiasedBytes && boundary.size() < length) {
                boundary += kBoundaryAlphabet[byte % kAlphabetSize];
            }
        }
    }
    return boundary;
}

size_t CountOccurrences(const CStdStr& text, const CStdStr& part) {
    size_t count = 0;
    // Searching again from at + 1 also counts overlapping matches: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != CStdStr::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Refuses a field name that would end its quotes or the part's head: one holding '"', CR or LF.
void CheckName(const char* what, const CStdStr& name) {
    if (name.find_first_of(u"\"\r\n") == CStdStr::npos) {
        return;
    }
    // Shown with blanks for its line breaks, which would start lines of their own.
    const CStdStr shown = ReplaceCharsWithSpace(name, u"\r\n");
    LS_LOG_ERROR << "The " << what << " cannot go into the form: " << shown;
    const std::string message =
        std::string("The ") + what +
        " holds a double quote or a line break and cannot be sent: " + WideToAnsi(shown);
    throw hresult_exception(E_INVALIDARG, message.c_str());
}

// A file name as browsers send it: '"', CR and LF percent-encoded, since the name stands in
// double quotes in the part's head.
CStdStr EncodedFileName(const CStdStr& name) {
    CStdStr encoded;
    for (const char16_t unit : name) {
        switch (unit) {
            case u'"':
                encoded += u"%22";
                break;
            case u'\r':
                encoded += u"%0D";
                break;
            case u'\n':
                encoded += u"%0A";
                break;
            default:
                encoded += unit;
        }
    }
    return encoded;
}

}  // namespace

CStdStr MultipartForm::NewBoundary() {
    BoundarySource source;
    {
        std::lock_guard guard(sourceLock);
        // The source is copied under the lock and called outside it, so a SetBoundarySource on
        // another thread cannot replace the function while it runs.
        source = CurrentSource();
    }
    return source ? source() : RandomBoundary();
}

void MultipartForm::SetBoundarySource(BoundarySource source) {
    std::lock_guard guard(sourceLock);
    CurrentSource() = std::move(source);
}

CStdStr MultipartForm::ContentType(const CStdStr& boundary) {
    return u"multipart/form-data; boundary=" + boundary;
}

CStdStr MultipartForm::Tail(const CStdStr& boundary) {
    return u"\r\n--" + boundary + u"--";
}

void MultipartForm::AddField(const CStdStr& name, const CStdStr& value) {
    CheckName("field name", name);
    // The CR LF goes at the end of the current piece, before the delimiter, and closes the
    // previous value.
    AddLineBreak();
    AddDelimiter();
    texts_.back() += u"\r\nContent-Disposition: form-data; name=\"" + name + u"\"\r\n\r\n" + value;
}

void MultipartForm::AddFields(const FormFields& fields) {
    for (const auto& [name, value] : fields) {
        AddField(name, value);
    }
}

void MultipartForm::AddLineBreak() {
    texts_.back() += u"\r\n";
}

void MultipartForm::AddFileHeader(const CStdStr& fileName) {
    // Unlike AddField, no CR LF is put before the delimiter here; one comes from AddLineBreak
    // where a post needs it.
    AddDelimiter();
    texts_.back() += u"\r\nContent-Disposition: form-data; name=\"Files\"; filename=\"" +
                     EncodedFileName(fileName) + u"\"\r\n\r\n";
}

void MultipartForm::AddDelimiter() {
    texts_.emplace_back();
}

CStdStr MultipartForm::Text(const CStdStr& boundary) const {
    const CStdStr delimiter = u"--" + boundary;
    // texts_ starts with one empty piece and only grows, so front() always exists.
    CStdStr text = texts_.front();
    for (size_t i = 1; i < texts_.size(); ++i) {
        text += delimiter;
        text += texts_[i];
    }
    return text;
}

bool MultipartForm::Fits(const CStdStr& boundary) const {
    // Each of the texts_.size() - 1 delimiters holds the boundary once, so equality means it
    // occurs nowhere else. With 3 pieces, exactly 2 occurrences fit.
    return !boundary.empty() && CountOccurrences(Text(boundary), boundary) == texts_.size() - 1;
}

CStdStr MultipartForm::ChooseBoundary() const {
    // A fixed source set by SetBoundarySource that gives a boundary which does not fit fails all 8
    // draws.
    for (int draw = 0; draw < kMostBoundaryDraws; ++draw) {
        CStdStr boundary = NewBoundary();
        if (Fits(boundary)) {
            return boundary;
        }
    }
    LS_LOG_ERROR << "No multipart boundary fits the form";
    throw E_FAIL;
}
