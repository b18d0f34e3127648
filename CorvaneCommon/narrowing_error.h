#pragma once
// Thrown by a narrowing conversion whose value does not fit the target type.

#include <exception>
#include <utility>

namespace CorvaneCommon::narrowcasts {

class narrowing_error : public std::exception {};

// Converts `value` to `Target`, throwing narrowing_error when the value changes.
template <typename Target, typename Source>
Target narrow(Source value) {
    if (!std::in_range<Target>(value)) {
        throw narrowing_error();
    }
    return static_cast<Target>(value);
}

}  // namespace CorvaneCommon::narrowcasts
