#pragma once
// For the life of the object every multipart form draws its boundary from the given list in
// turn (the last one again once the list runs out) instead of the random source.

#include <atomic>
#include <utility>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOHPRMSync/filter/MultipartForm.h"

namespace testsupport {

// The boundary of the ServiceAPI's own examples.
inline constexpr const char16_t* kExampleBoundary = u"----WebKitFormBoundaryPuwQeHmKmwYupPJ9";

class FixedMultipartBoundary {
public:
    explicit FixedMultipartBoundary(std::vector<CStdStr> boundaries = {kExampleBoundary}) {
        MultipartForm::SetBoundarySource([this, boundaries = std::move(boundaries)] {
            const size_t draw = draws_++;
            return boundaries.at(std::min(draw, boundaries.size() - 1));
        });
    }
    ~FixedMultipartBoundary() { MultipartForm::SetBoundarySource({}); }
    FixedMultipartBoundary(const FixedMultipartBoundary&) = delete;
    FixedMultipartBoundary& operator=(const FixedMultipartBoundary&) = delete;

    // The boundaries drawn so far.
    size_t Draws() const { return draws_; }

private:
    std::atomic<size_t> draws_{0};
};

}  // namespace testsupport
