#pragma once
// Command parse tests are tables: a text as a client sends it, and either the
// command the dispatcher should receive or the message the client should read
// behind "Invalid command: ".
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "ipc/protocol/command.hpp"
#include "ipc/protocol/command_types.hpp"

namespace command_cases {

struct Case {
    std::string input;
    common::Result<ipc::IpcCommand> expected;
};

inline common::Result<ipc::IpcCommand> ok(ipc::CommandVariant command) {
    return ipc::IpcCommand::of(std::move(command));
}

inline common::Result<ipc::IpcCommand> error(std::string message) { return common::fail(std::move(message)); }

inline void check(const Case& c) {
    SCOPED_TRACE(c.input);
    auto parsed = ipc::parse_command(c.input);
    if (!c.expected) {
        ASSERT_FALSE(parsed.has_value()) << "parsed as " << ipc::command_name(*parsed);
        EXPECT_EQ(parsed.error(), c.expected.error());
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(ipc::command_name(*parsed), ipc::command_name(*c.expected));
    EXPECT_TRUE(*parsed == *c.expected) << "members differ";
}

template <std::size_t N>
void check_all(const Case (&cases)[N]) {
    for (const auto& c : cases) check(c);
}

// One command given whole, once by name and once by position.
struct BothForms {
    const char* object;
    const char* positional;
    ipc::CommandVariant record;
};

inline void check_both(const BothForms& forms) {
    check(Case{forms.object, ok(forms.record)});
    check(Case{forms.positional, ok(forms.record)});
}

// The whole vocabulary, in its order, as the reader names it to a client
// that sends a command it does not know.
inline std::vector<std::string> vocabulary() {
    const auto refused = ipc::parse_command(R"({"cmd":"zz"})");
    if (refused.has_value()) return {};
    const std::string& message = refused.error();
    std::vector<std::string> names;
    const std::regex quoted("`([^`]*)`");
    for (auto it = std::sregex_iterator(message.begin(), message.end(), quoted); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    if (!names.empty() && names.front() == "zz") names.erase(names.begin());
    return names;
}

}  // namespace command_cases
