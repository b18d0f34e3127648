/*
 * Cuts a 1-based page request into a half-open index range over the results, capped by the model.
 */
#include "fakeservice/FakeServicePaging.h"

#include <algorithm>

namespace fakeservice {

FakePage PageOf(const FakeModel& model, std::int64_t start, std::int64_t pageSize,
                std::int64_t count) {
    if (model.maxPageSize > 0) {
        pageSize = std::min(pageSize, model.maxPageSize);
    }
    FakePage page;
    // Example: start 0, pageSize 10, count 4 gives first 0, end 4.
    page.first = std::min(std::max<std::int64_t>(start, 1) - 1, count);
    page.end = std::min(count, page.first + pageSize);
    page.hasMore = model.alwaysSaysMore || page.end < count;
    return page;
}

}  // namespace fakeservice
