#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process/process.hpp"

namespace {

using platform::process::ChildProcess;
using platform::process::ExitStatus;
using ReadEnd = ChildProcess::ReadEnd;
using namespace std::chrono_literals;

// Far beyond what any of these children needs; reaching it is a failure.
std::chrono::steady_clock::time_point generous_deadline() { return std::chrono::steady_clock::now() + 60s; }
// Long past for a child that sleeps for a minute.
std::chrono::steady_clock::time_point short_deadline() { return std::chrono::steady_clock::now() + 100ms; }

// Neither running nor a zombie: a zombie still answers kill(pid, 0).
bool is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcess, AChildThatExitsGivesItsOutputAndStatus) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        ExitStatus status;
    };
    const std::vector<Case> cases{
        {{"printf", "hello"}, "hello", {true, 0}},
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, "out\n", {true, 3}},
        {{"sh", "-c", "kill -TERM $$"}, "", {false, SIGTERM}},
    };
    for (const Case& c : cases) {
        auto child = ChildProcess::spawn(c.arguments);
        ASSERT_TRUE(child) << child.error();
        std::string output;
        EXPECT_EQ(child->read_output(generous_deadline(), {}, output), ReadEnd::closed) << c.arguments.back();
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(child->wait(generous_deadline()), c.status) << c.arguments.back();
        EXPECT_TRUE(is_gone(child->pid()));
    }
}

TEST(ChildProcess, AChildThatHangsPastTheBoundIsKilledAndReaped) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        ReadEnd read_end;
    };
    const std::vector<Case> cases{
        {"silent", {"sleep", "60"}, ReadEnd::deadline_passed},
        // Its output ends at once, yet the process goes on.
        {"closes its output", {"sh", "-c", "exec >&-; exec sleep 60"}, ReadEnd::closed},
    };
    for (const Case& c : cases) {
        pid_t pid = -1;
        {
            auto child = ChildProcess::spawn(c.arguments);
            ASSERT_TRUE(child) << child.error();
            pid = child->pid();
            std::string output;
            EXPECT_EQ(child->read_output(short_deadline(), {}, output), c.read_end) << c.name;
            EXPECT_EQ(child->wait(short_deadline()), std::nullopt) << c.name;
            EXPECT_FALSE(is_gone(pid)) << c.name;
        }
        EXPECT_TRUE(is_gone(pid)) << c.name;
    }
}

TEST(ChildProcess, ReadingStopsWhenCancelled) {
    auto child = ChildProcess::spawn({"sleep", "60"});
    ASSERT_TRUE(child) << child.error();
    std::string output;
    EXPECT_EQ(child->read_output(generous_deadline(), [] { return true; }, output), ReadEnd::cancelled);
}

TEST(ChildProcess, AMissingProgramFailsToStartNamingIt) {
    for (const std::string program : {"orvane-no-such-program", "/nonexistent/orvane-no-such-program"}) {
        auto child = ChildProcess::spawn({program, "--version"});
        ASSERT_FALSE(child) << program;
        EXPECT_EQ(child.error(), "Failed to start " + program + ": No such file or directory");
    }
    EXPECT_FALSE(ChildProcess::spawn({}));
}

TEST(ChildProcess, AMovedChildIsKilledOnceByItsNewOwner) {
    auto spawned = ChildProcess::spawn({"sleep", "60"});
    ASSERT_TRUE(spawned) << spawned.error();
    const pid_t pid = spawned->pid();
    std::optional<ChildProcess> owner(std::move(*spawned));
    spawned = common::fail("moved away");  // the moved-from child is destroyed here and must leave the process alone
    EXPECT_FALSE(is_gone(pid));
    owner.reset();
    EXPECT_TRUE(is_gone(pid));
}

}  // namespace
