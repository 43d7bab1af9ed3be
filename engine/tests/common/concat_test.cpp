#include "common/concat.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Concat, JoinsPiecesInOrder) {
    const std::string owned = "v1";
    const std::string_view view = "bus";
    EXPECT_EQ(common::concat("[GC] ", owned, true, " ", view, " ", std::uint64_t{42}, " ", -7, " ", 0.25),
              "[GC] v1true bus 42 -7 0.25");
    EXPECT_EQ(common::concat(), "");
}

struct FixedCase {
    double value;
    int decimals;
    std::string text;
};

TEST(Concat, FixedDecimalsRoundAsPrintfDoes) {
    const FixedCase cases[] = {
        {1.5, 2, "1.50"},
        {0.125, 2, "0.12"},  // 0.125 is exact in binary: printf rounds half to even
        {-0.004, 2, "-0.00"},
        {2.0 / 3.0, 3, "0.667"},
        {12.0, 0, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::concat(common::Fixed{c.value, c.decimals}), c.text) << c.value;
        if (c.decimals == 2) EXPECT_EQ(common::two_decimals(c.value), c.text) << c.value;
    }
    EXPECT_EQ(common::two_decimals(0.1F), "0.10") << "a float widens to the same two decimals";
}

TEST(Concat, FixedDecimalsKeepEveryDigitOfLargeMagnitudes) {
    // 1e300 has 301 digits before the point, far more than a small stack buffer holds.
    const std::string text = common::concat("t=", common::Fixed{1e300, 2}, "s");
    ASSERT_EQ(text.size(), 2 + 301 + 3 + 1);
    EXPECT_EQ(text.substr(0, 3), "t=1");
    EXPECT_EQ(text.substr(text.size() - 4), ".00s");
}

}  // namespace
