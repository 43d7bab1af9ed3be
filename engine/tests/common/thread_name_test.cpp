#include "common/thread_name.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/text.hpp"

namespace {

TEST(ThreadName, IsCutToFifteenBytesWithoutSplittingACharacter) {
    struct Case {
        std::string_view name;
        std::string_view expected;
    };
    const std::vector<Case> cases{
        {"video-codec-probe", "video-codec-pro"},
        {"startup-warmup", "startup-warmup"},
        {"exactly-15-byte", "exactly-15-byte"},
        {"", ""},
        // "é" would take bytes 15 and 16: all of it or none of it.
        {"abcdefghijklmn\u00e9", "abcdefghijklmn"},
        // "é" ends exactly at the limit.
        {"abcdefghijklm\u00e9z", "abcdefghijklm\u00e9"},
        // A four-byte character straddling the limit.
        {"abcdefghijkl\U0001F3AC-cut", "abcdefghijkl"},
    };
    for (const Case& c : cases) {
        const std::string_view cut = common::thread_name_within_limit(c.name);
        EXPECT_EQ(cut, c.expected) << c.name;
        EXPECT_LE(cut.size(), common::max_thread_name_bytes);
        EXPECT_TRUE(common::is_valid_utf8(cut)) << c.name;
    }
}

std::string name_seen_inside_a_thread_named(std::string_view name) {
    std::array<char, 64> seen{};
    std::thread worker([&] {
        common::name_current_thread(name);
        ::pthread_getname_np(::pthread_self(), seen.data(), seen.size());
    });
    worker.join();
    return seen.data();
}

TEST(ThreadName, LongNamesAreAppliedCutInsteadOfRefused) {
    struct Case {
        std::string_view name;
        std::string_view expected;
    };
    const std::vector<Case> cases{
        {"video-codec-probe", "video-codec-pro"},
        {"text-raster-worker", "text-raster-wor"},
        {"ov-signals", "ov-signals"},
        {"d\u00e9codeur-vid\u00e9o-principal", "d\u00e9codeur-vid\u00e9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_seen_inside_a_thread_named(c.name), c.expected) << c.name;
    }
}

}  // namespace
