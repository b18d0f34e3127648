#pragma once
// The texts of a multipart form whose boundary is the ServiceAPI's example one (what
// FixedMultipartBoundary draws unless told otherwise), as the tests expect a post's body.

#include <string>

namespace testsupport {

// "--" and the example boundary, which opens each field and, with "--" after it, ends the form.
inline constexpr const char* kExampleDelimiter = "------WebKitFormBoundaryPuwQeHmKmwYupPJ9";

// A field of the form: a line break, the delimiter, the field's header and `value`.
inline std::string FormField(const std::string& name, const std::string& value) {
    return std::string("\r\n") + kExampleDelimiter + "\r\nContent-Disposition: form-data; name=\"" +
           name + "\"\r\n\r\n" + value;
}

// The end of the form.
inline std::string FormTail() {
    return std::string("\r\n") + kExampleDelimiter + "--";
}

}  // namespace testsupport
