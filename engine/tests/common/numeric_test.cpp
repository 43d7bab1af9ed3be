#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class Int>
struct Case {
    double input;
    Int expected;
};

template <class Int>
void expect_casts(const std::vector<Case<Int>>& cases) {
    for (const Case<Int>& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(20) << c.input);
        EXPECT_EQ(common::saturating_cast<Int>(c.input), c.expected);
    }
}

static_assert(common::saturating_cast<std::uint8_t>(300.0) == 255,
              "usable where a constant is needed");

TEST(SaturatingCast, Int32) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    expect_casts<std::int32_t>({
        {nan, 0},
        {-nan, 0},
        {inf, max},
        {-inf, min},
        {1e300, max},
        {2147483647.0, max},
        {2147483647.9, max},
        {2147483648.0, max},
        {-2147483648.0, min},
        {-2147483648.9, min},
        {-2147483649.0, min},
        {1.9, 1},
        {-1.9, -1},
        {-0.0, 0},
        {0.4999, 0},
    });
}

TEST(SaturatingCast, UInt8) {
    expect_casts<std::uint8_t>({
        {nan, 0},
        {inf, 255},
        {-inf, 0},
        {-1.0, 0},
        {-0.9, 0},
        {127.5, 127},
        {255.0, 255},
        {255.99, 255},
        {256.0, 255},
        {1e10, 255},
    });
}

TEST(SaturatingCast, UInt32) {
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    expect_casts<std::uint32_t>({
        {nan, 0},
        {inf, max},
        {-inf, 0},
        {-1.0, 0},
        {3e9, 3000000000U},
        {4294967295.0, max},
        {4294967295.5, max},
        {4294967296.0, max},
    });
}

TEST(SaturatingCast, Int64) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // 2^63 - 1 has no double; the nearest doubles are 2^63 and 2^63 - 1024.
    const double two_to_63 = std::ldexp(1.0, 63);
    expect_casts<std::int64_t>({
        {nan, 0},
        {inf, max},
        {-inf, min},
        {two_to_63, max},
        {std::nextafter(two_to_63, 0.0), 9223372036854774784LL},
        {-two_to_63, min},
        {std::nextafter(-two_to_63, -inf), min},
        {-1.5, -1},
        {1e15 + 0.5, 1000000000000000LL},
    });
}

}  // namespace
