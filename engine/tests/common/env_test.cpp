#include "common/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(EnvFlag, OnlyTheFourOnWordsTurnAFlagOn) {
    struct Case {
        std::string value;
        bool on;
    };
    const std::vector<Case> cases{
        {"1", true},
        {"true", true},
        {"TRUE", true},
        {"Yes", true},
        {"oN", true},
        {" on ", true},
        {"\tyes\n", true},
        {"\xC2\xA0" "1" "\xC2\xA0", true},
        {"", false},
        {" ", false},
        {"0", false},
        {"false", false},
        {"no", false},
        {"off", false},
        {"2", false},
        {"tru", false},
        {"onn", false},
        {"yes please", false},
        {"o n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value '" + c.value + "'");
        EXPECT_EQ(common::env_flag_is_on(c.value), c.on);
    }
}

TEST(EnvValue, TellsUnsetFromEmpty) {
    const char* name = "ORVANE_TEST_ENV_VALUE";
    ASSERT_EQ(::unsetenv(name), 0);
    EXPECT_EQ(common::env_value(name), std::nullopt);

    ASSERT_EQ(::setenv(name, "", 1), 0);
    EXPECT_EQ(common::env_value(name), std::optional<std::string>(""));

    ASSERT_EQ(::setenv(name, "on", 1), 0);
    EXPECT_EQ(common::env_value(name), std::optional<std::string>("on"));

    ::unsetenv(name);
}

}  // namespace
