#pragma once
// The fake service's reading of a multipart/form-data body, as the record posts send it: split
// by the boundary that the request's Content-Type announces. Callable on any bytes (it must
// never read outside the body, whatever it is given).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakeservice {

// One part of a form: a field, or the file when it has a file name.
struct FakeFormPart {
    std::string name;
    std::optional<std::string> fileName;
    std::string value;
};

// The boundary that a Content-Type announces ("boundary=", quotes taken off); empty when none.
std::string MultipartBoundaryOf(const std::string& contentType);

// The parts of `body` split by `boundary`, in order; none when it does not parse. The file part
// runs up to the closing delimiter, so that its bytes are never searched for the boundary. A
// field's value may end in extra line breaks, and a field with an empty value may run straight
// into the next delimiter line: both are taken off.
std::optional<std::vector<FakeFormPart>> SplitMultipartForm(std::string_view body,
                                                            const std::string& boundary);

}  // namespace fakeservice
