#pragma once
// One rule for "message_id", checked on many commands at once: a record that
// declares it reads any unsigned 32-bit integer or null and refuses anything
// else; a record that does not declare it skips the key whatever it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ipc/protocol/command.hpp"
#include "ipc/protocol/command_types.hpp"

namespace message_id_cases {

inline std::optional<std::uint32_t> message_id_of(const ipc::IpcCommand& command) {
    return std::visit(
        [](const auto& record) -> std::optional<std::uint32_t> {
            if constexpr (requires { record.message_id; }) {
                return record.message_id;
            } else {
                return std::nullopt;
            }
        },
        command.variant());
}

// `object` is a valid command object without "message_id"; the member is
// added as its last one.
inline std::string with_message_id(std::string_view object, std::string_view value) {
    std::string out(object.substr(0, object.rfind('}')));
    out += R"(,"message_id":)";
    out += value;
    out += '}';
    return out;
}

inline void expect_declared(std::string_view object) {
    SCOPED_TRACE(object);
    struct Accepted {
        const char* value;
        std::optional<std::uint32_t> read;
    };
    const Accepted accepted[] = {{"0", 0u}, {"4294967295", 4294967295u}, {"null", std::nullopt}};
    for (const auto& a : accepted) {
        auto parsed = ipc::parse_command(with_message_id(object, a.value));
        ASSERT_TRUE(parsed.has_value()) << a.value << ": " << parsed.error();
        EXPECT_EQ(message_id_of(*parsed), a.read) << a.value;
    }
    struct Refused {
        const char* value;
        const char* message;
    };
    const Refused refused[] = {
        {"4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"-1", "invalid value: integer `-1`, expected u32"},
        {"1.5", "invalid type: floating point `1.5`, expected u32"},
        {"7.5", "invalid type: floating point `7.5`, expected u32"},
        {R"("7")", "invalid type: string \"7\", expected u32"},
    };
    for (const auto& r : refused) {
        auto parsed = ipc::parse_command(with_message_id(object, r.value));
        ASSERT_FALSE(parsed.has_value()) << r.value;
        EXPECT_EQ(parsed.error(), r.message);
    }
}

inline void expect_skipped(std::string_view object) {
    SCOPED_TRACE(object);
    const auto bare = ipc::parse_command(object);
    ASSERT_TRUE(bare.has_value()) << bare.error();
    for (const char* value : {"4294967296", "-1", "1.5", R"("7")", "{}"}) {
        auto parsed = ipc::parse_command(with_message_id(object, value));
        ASSERT_TRUE(parsed.has_value()) << value << ": " << parsed.error();
        EXPECT_TRUE(*parsed == *bare) << value;
    }
}

}  // namespace message_id_cases
