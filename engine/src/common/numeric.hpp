#pragma once

#include <concepts>
#include <limits>

namespace common {

// Float to integer conversion that saturates: NaN gives 0, values beyond the
// range give the nearest bound, everything else truncates toward zero. The
// engine's formulas rely on this, and a plain cast of an out-of-range float
// is undefined behaviour in C++.
template <std::integral Int>
    requires(!std::same_as<Int, bool>)
constexpr Int saturating_cast(double value) {
    using limits = std::numeric_limits<Int>;
    if (value != value) {
        return 0;
    }
    // Both bounds are powers of two (or zero) and so exact in a double, even
    // for 64-bit types whose max() itself is not representable.
    constexpr double lower_bound = static_cast<double>(limits::min());
    constexpr double upper_bound_exclusive = static_cast<double>(limits::max() / 2 + 1) * 2.0;
    if (value < lower_bound) {
        return limits::min();
    }
    if (value >= upper_bound_exclusive) {
        return limits::max();
    }
    return static_cast<Int>(value);
}

}  // namespace common
