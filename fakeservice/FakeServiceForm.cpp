/*
 * Splits a multipart/form-data body into its named parts and reads the boundary out of a
 * Content-Type header. MultipartBoundaryOf supplies the boundary that SplitMultipartForm needs.
 * SplitMultipartForm then walks from each "--boundary" to the next, and DispositionValue reads
 * name and filename from each part's headers.
 */
#include "fakeservice/FakeServiceForm.h"

namespace fakeservice {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// The value of `attribute`="..." in a Content-Disposition header block; none when absent.
std::optional<std::string> DispositionValue(std::string_view headers, std::string_view attribute) {
    // The leading blank stops name from matching inside filename="...", where the character before
    // "name" is a letter.
    const std::string key = " " + std::string(attribute) + "=\"";
    const size_t at = headers.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t start = at + key.size();
    const size_t end = headers.find('"', start);
    return end == std::string_view::npos
               ? std::nullopt
               : std::optional(std::string(headers.substr(start, end - start)));
}

}  // namespace

std::string MultipartBoundaryOf(const std::string& contentType) {
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos) {
        return {};
    }
    // 9 is the length of "boundary=". The boundary runs to the next ';', or to the end when there
    // is none, because substr clamps the length. For `multipart/form-data; boundary="xy"; a=b`
    // this gives "xy" once the quotes come off.
    std::string boundary = contentType.substr(at + 9, contentType.find(';', at) - at - 9);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    return boundary;
}

std::optional<std::vector<FakeFormPart>> SplitMultipartForm(std::string_view body,
                                                            const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    // The last closing delimiter bounds every part. The form does not parse when there is no
    // boundary, no closing delimiter or no first delimiter.
    const size_t closing = body.rfind(delimiter + "--");
    size_t at = body.find(delimiter);
    if (boundary.empty() || closing == std::string_view::npos || at == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<FakeFormPart> parts;
    while (at < closing) {
        size_t start = at + delimiter.size();
        if (body.substr(start, kLineBreak.size()) == kLineBreak) {
            start += kLineBreak.size();
        }
        const size_t headersEnd = body.find("\r\n\r\n", start);
        // Headers that never end, or end only past the closing delimiter, make the whole form
        // unparsable.
        if (headersEnd == std::string_view::npos || headersEnd > closing) {
            return std::nullopt;
        }
        const std::string_view headers = body.substr(start, headersEnd - start);
        FakeFormPart part{DispositionValue(headers, "name").value_or(""),
                          DispositionValue(headers, "filename"),
                          {}};
        const size_t valueStart = headersEnd + 4;
        // A file part takes everything up to the closing delimiter. `at` then reaches `closing`,
        // so the loop stops and any part after the file is not read.
        const size_t next = part.fileName ? closing : body.find(delimiter, valueStart);
        std::string_view value = body.substr(valueStart, next - valueStart);
        // One line break belongs to the delimiter that follows; a field may carry more.
        while (value.ends_with(kLineBreak)) {
            value.remove_suffix(kLineBreak.size());
            // A field loses every trailing line break. A file loses only the one line break before
            // the delimiter and keeps any of its own.
            if (part.fileName) {
                break;
            }
        }
        part.value = value;
        parts.push_back(std::move(part));
        at = next;
    }
    return parts;
}

}  // namespace fakeservice
