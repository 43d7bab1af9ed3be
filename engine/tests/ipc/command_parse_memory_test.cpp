// A command line may be as long as the control line limit allows, and most of
// it may be members the command does not read. Those must be checked as JSON
// but never copied: this binary counts every byte taken through operator new
// and shows that the parse's peak stays far below the size of what it skipped.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "ipc/control_limits.hpp"
#include "json/codec.hpp"
#include "ipc/protocol/command.hpp"

namespace {

std::atomic<std::size_t> g_live_bytes{0};
std::atomic<std::size_t> g_peak_bytes{0};

void* counted_allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const std::size_t live = g_live_bytes.fetch_add(::malloc_usable_size(block)) + ::malloc_usable_size(block);
    std::size_t peak = g_peak_bytes.load();
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void counted_free(void* block) noexcept {
    if (block == nullptr) return;
    g_live_bytes.fetch_sub(::malloc_usable_size(block));
    std::free(block);
}

// The most the parse took beyond what was held when it started.
template <class Action>
std::size_t peak_growth(Action action) {
    const std::size_t before = g_live_bytes.load();
    g_peak_bytes.store(before);
    action();
    return g_peak_bytes.load() - before;
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocate(size); }
void* operator new[](std::size_t size) { return counted_allocate(size); }
void operator delete(void* block) noexcept { counted_free(block); }
void operator delete[](void* block) noexcept { counted_free(block); }
void operator delete(void* block, std::size_t) noexcept { counted_free(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_free(block); }

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A line just inside the control limit whose bulk is one value between
// `before` and `after` that no command reads; `shape` is "string" or "array".
std::string line_with_padding(std::string_view before, std::string_view shape, std::string_view after) {
    const std::string head(before);
    const std::size_t room = ipc::kMaxCommandLineBytes - head.size() - after.size() - 16;
    std::string line;
    line.reserve(ipc::kMaxCommandLineBytes);
    line += head;
    if (shape == "string") {
        line += '"';
        line.append(room, 'x');
        line += '"';
    } else {
        // Nested arrays of small numbers: many values, each a separate
        // element if it were built.
        line += "[[";
        while (line.size() + head.size() + after.size() + 16 < ipc::kMaxCommandLineBytes) line += "[1,2],";
        line += "[3]]]";
    }
    line += after;
    return line;
}

struct PaddedCase {
    std::string name;
    std::string before;
    std::string shape;
    std::string after;
    std::string expected;  // the command's name, or the error message
    bool parses;
};

TEST(CommandParseMemory, MembersNoCommandReadsAreNotCopied) {
    const PaddedCase cases[] = {
        {"string_after_cmd", R"({"cmd":"video.play","video_id":"V1","padding":)", "string", R"(,"message_id":3})",
         "video.play", true},
        {"array_after_cmd", R"({"cmd":"video.play","video_id":"V1","padding":)", "array", R"(,"message_id":3})", "video.play",
         true},
        // "cmd" last: the members before it cannot be judged on the first reading.
        {"string_before_cmd", R"({"video_id":"V1","padding":)", "string", R"(,"cmd":"video.play"})", "video.play", true},
        {"array_before_cmd", R"({"video_id":"V1","padding":)", "array", R"(,"cmd":"video.play"})", "video.play", true},
        // A unit command reads no member at all.
        {"string_unit_command", R"({"cmd":"engine.ping","padding":)", "string", R"(})", "engine.ping", true},
        {"array_unit_command", R"({"padding":)", "array", R"(,"cmd":"engine.ping"})", "engine.ping", true},
        // The record's own errors still come after the skipped member.
        {"string_missing_member", R"({"cmd":"video.play","padding":)", "string", R"(})", "missing field `video_id`", false},
        // In the positional form, items past the record's last member are
        // only counted for the message.
        {"positional_string_past_the_members", R"(["video.play","V1",)", "string", "]",
         "invalid length 2, expected 1 element in sequence", false},
        {"positional_array_past_the_members", R"(["video.play","V1",)", "array", "]",
         "invalid length 2, expected 1 element in sequence", false},
        {"positional_unit_command", R"(["engine.ping",)", "array", "]", "invalid length 1, expected 0 elements in sequence",
         false},
        {"array_unknown_command", R"({"padding":)", "array", R"(,"cmd":"video.nothing"})", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = line_with_padding(c.before, c.shape, c.after);
        ASSERT_GT(line.size(), ipc::kMaxCommandLineBytes - kMiB);
        common::Result<ipc::IpcCommand> parsed = common::fail(std::string("not parsed"));
        const std::size_t growth = peak_growth([&] { parsed = ipc::parse_command(line); });
        EXPECT_LT(growth, kMiB) << "the parse took " << growth << " bytes";
        if (c.parses) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_EQ(ipc::command_name(*parsed), c.expected);
        } else {
            ASSERT_FALSE(parsed.has_value());
            if (!c.expected.empty()) EXPECT_EQ(parsed.error(), c.expected);
            else EXPECT_TRUE(parsed.error().starts_with("unknown variant `video.nothing`")) << parsed.error();
        }
    }
}

// The same line built the ordinary way shows the counter sees what a copy
// costs: a reference measured beside the cases above.
TEST(CommandParseMemory, CounterSeesACopyOfTheLine) {
    const std::string line = line_with_padding(R"({"cmd":"engine.ping","padding":)", "string", "}");
    std::string copy;
    const std::size_t growth = peak_growth([&] { copy = line; });
    EXPECT_GE(growth, ipc::kMaxCommandLineBytes - kMiB);
}

// Skipped members are held to the same rules as read ones: the same syntax
// messages with their places, the same nesting limit, and a long unknown key.
TEST(CommandParseMemory, SkippedMembersAreCheckedLikeReadOnes) {
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::string long_key(100000, 'k');
    struct Case {
        std::string input;
        std::string expected;  // empty: parses as engine.ping
    } cases[] = {
        {R"({"cmd":"engine.ping","x":)" + deep + "}", "recursion limit exceeded at line 1 column 153"},
        {R"({"x":)" + deep + R"(,"cmd":"engine.ping"})", "recursion limit exceeded at line 1 column 133"},
        {R"({"cmd":"engine.ping","x":"a\q"})", "invalid escape at line 1 column 29"},
        {R"({"cmd":"engine.ping","x":{"y":[1,}]})", "expected value at line 1 column 34"},
        {R"({"x":tru,"cmd":"engine.ping"})", "expected ident at line 1 column 9"},
        {R"(["engine.ping",[1,}])", "expected value at line 1 column 19"},
        {R"(["engine.ping",)" + deep + "]", "recursion limit exceeded at line 1 column 143"},
        {R"({"x":1e999,"cmd":"engine.ping"})", "number out of range at line 1 column 10"},
        {R"({"cmd":"engine.ping","x":"\ud800"})", "unexpected end of hex escape at line 1 column 33"},
        {"{\"" + long_key + "\":[1,{\"a\":2}],\"cmd\":\"engine.ping\"}", ""},
        {R"({"cmd":"engine.ping","x":)" + std::string(127, '[') + std::string(127, ']') + "}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 80));
        const auto parsed = ipc::parse_command(c.input);
        if (c.expected.empty()) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_EQ(ipc::command_name(*parsed), "engine.ping");
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error(), c.expected);
            // The message a reading that builds everything gives.
            try {
                json::parse_text(c.input);
                ADD_FAILURE() << "the text reads in full";
            } catch (const json::Error& error) {
                EXPECT_EQ(error.text(), c.expected);
            }
        }
    }
}

}  // namespace
