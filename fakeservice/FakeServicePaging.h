#pragma once
// The page a search of the fake answers: "start" (from 1) and "pageSize" as asked, cut to the
// model's own maximum page size (FakeModel::maxPageSize), and "HasMoreItems" as the results
// say, or always true for a server that always says more (FakeModel::alwaysSaysMore).

#include <cstdint>

#include "fakeservice/FakeServiceModel.h"

namespace fakeservice {

// Indexes [first, end) of `count` results in search order.
struct FakePage {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool hasMore = false;
};

// The page from `start` (1-based; below 1 counts as 1) of at most `pageSize` results.
FakePage PageOf(const FakeModel& model, std::int64_t start, std::int64_t pageSize,
                std::int64_t count);

}  // namespace fakeservice
