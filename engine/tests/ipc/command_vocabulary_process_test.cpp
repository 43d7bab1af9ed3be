// Every control command, from the valid-command files beside this test: one
// line per command, `[{"cmd":…, every member in order}, [required members]]`.
// Each is read in its object and positional forms and without each member,
// then sent to the real engine binary over TCP, where the reader must never
// be what refuses it.
#include <gtest/gtest.h>

#include "command_cases.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bringup/engine_process.hpp"
#include "ipc/control_limits.hpp"
#include "ipc/protocol/command.hpp"
#include "support/line_client.hpp"

namespace {

using namespace bringup;
using support::LineClient;
using Object = nlohmann::ordered_json;

struct FixtureLine {
    std::string where;  // "media.jsonl:3"
    Object command;     // "cmd" first, then every member in declaration order
    std::vector<std::string> required;

    std::string name() const { return command.at("cmd").get<std::string>(); }

    std::string object_text() const { return command.dump(); }

    // "cmd" and then the members' values, in the same order.
    std::string positional_text() const {
        Object items = Object::array();
        for (const auto& [key, value] : command.items()) items.push_back(value);
        return items.dump();
    }

    std::string text_without(const std::string& member) const {
        Object reduced = command;
        reduced.erase(member);
        return reduced.dump();
    }
};

std::vector<FixtureLine> load_fixtures() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_VALID_COMMANDS_DIR))
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<FixtureLine> out;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            if (text.empty()) continue;
            const std::string where = file.filename().string() + ":" + std::to_string(number);
            const Object line = Object::parse(text, nullptr, false);
            if (!line.is_array() || line.size() != 2 || !line[0].is_object() || !line[1].is_array() ||
                line[0].empty() || line[0].begin().key() != "cmd") {
                ADD_FAILURE() << where << ": not [{\"cmd\":…}, [required…]]";
                continue;
            }
            FixtureLine fixture{where, line[0], {}};
            for (const auto& member : line[1]) fixture.required.push_back(member.get<std::string>());
            out.push_back(std::move(fixture));
        }
    }
    return out;
}

const std::vector<FixtureLine>& fixtures() {
    static const std::vector<FixtureLine> lines = load_fixtures();
    return lines;
}

bool is_required(const FixtureLine& line, const std::string& member) {
    return std::find(line.required.begin(), line.required.end(), member) != line.required.end();
}

TEST(CommandVocabulary, FixtureLinesAreWellFormed) {
    ASSERT_FALSE(fixtures().empty());
    for (const auto& line : fixtures()) {
        SCOPED_TRACE(line.where);
        std::vector<std::string> members;
        for (const auto& [key, value] : line.command.items())
            if (key != "cmd") members.push_back(key);
        // Required members are named in declaration order, and are members.
        std::size_t next = 0;
        for (const auto& member : line.required) {
            const auto found = std::find(members.begin() + static_cast<std::ptrdiff_t>(next), members.end(), member);
            ASSERT_NE(found, members.end()) << "`" << member << "` is not a member in this order";
            next = static_cast<std::size_t>(found - members.begin()) + 1;
        }
    }
}

TEST(CommandVocabulary, EveryLineReadsInBothFormsAndWithoutEachMember) {
    for (const auto& line : fixtures()) {
        SCOPED_TRACE(line.where + " " + line.object_text());
        const auto object = ipc::parse_command(line.object_text());
        ASSERT_TRUE(object.has_value()) << object.error();
        EXPECT_EQ(ipc::command_name(*object), line.name());

        const auto positional = ipc::parse_command(line.positional_text());
        ASSERT_TRUE(positional.has_value()) << line.positional_text() << ": " << positional.error();
        EXPECT_TRUE(*positional == *object) << "the positional form reads another command: "
                                            << line.positional_text();

        for (const auto& [member, value] : line.command.items()) {
            if (member == "cmd") continue;
            const auto reduced = ipc::parse_command(line.text_without(member));
            if (is_required(line, member)) {
                ASSERT_FALSE(reduced.has_value()) << "reads without `" << member << "`";
                EXPECT_EQ(reduced.error(), "missing field `" + member + "`");
            } else {
                EXPECT_TRUE(reduced.has_value()) << "without `" << member << "`: " << reduced.error();
            }
        }
    }
}

// Fails until every family's file is in place: each of the vocabulary's
// names must have exactly one line.
TEST(CommandVocabulary, TheFilesNameEveryCommandOnce) {
    const std::vector<std::string> names = command_cases::vocabulary();
    ASSERT_EQ(names.size(), ipc::kCommandCount);
    std::map<std::string, int> lines_per_name;
    for (const auto& line : fixtures()) ++lines_per_name[line.name()];
    for (const auto& name : names) EXPECT_EQ(lines_per_name[name], 1) << name;
    for (const auto& [name, count] : lines_per_name)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not a command";
}

// ---- through the engine binary ------------------------------------------------------------

// A command whose effect would end the engine the other cases talk to.
const std::set<std::string> kNotSentToTheEngine = {"engine.shutdown"};

class VocabularyOverTcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        std::filesystem::create_directories(dir_->path() / "home");
        port_ = free_loopback_port();
        // No display: output and capture commands find no screen to open.
        engine_ = new EngineProcess(dir_->path(), {"--socket=127.0.0.1:" + std::to_string(port_)},
                                    {{"HOME", (dir_->path() / "home").string()},
                                     {"DISPLAY", std::nullopt},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"OV_WEB_HOST", "127.0.0.1"},
                                     {"OV_WEB_PORT", std::to_string(free_loopback_port())}});
        ASSERT_TRUE(await_connectable(port_));
    }
    static void TearDownTestSuite() {
        delete engine_;
        delete dir_;
    }

    // The reply to one line; null when none came.
    static nlohmann::json ask(LineClient& client, const std::string& line,
                              std::chrono::seconds deadline = std::chrono::seconds(30)) {
        EXPECT_TRUE(client.send(line + "\n"));
        const auto reply = client.read_reply(deadline);
        return reply ? nlohmann::json::parse(*reply, nullptr, false) : nlohmann::json();
    }

    static std::string error_message(const nlohmann::json& reply) {
        if (!reply.is_object() || reply.value("type", "") != "error") return {};
        return reply.value("message", "");
    }

    static TempDir* dir_;
    static EngineProcess* engine_;
    static std::uint16_t port_;
};

TempDir* VocabularyOverTcp::dir_ = nullptr;
EngineProcess* VocabularyOverTcp::engine_ = nullptr;
std::uint16_t VocabularyOverTcp::port_ = 0;

TEST_F(VocabularyOverTcp, EveryValidLineIsAnsweredPastTheReader) {
    LineClient client(port_);
    ASSERT_TRUE(client.connected());
    for (const auto& line : fixtures()) {
        if (kNotSentToTheEngine.contains(line.name())) continue;
        SCOPED_TRACE(line.where + " " + line.object_text());
        const nlohmann::json reply = ask(client, line.object_text());
        ASSERT_TRUE(reply.is_object()) << "no reply";
        EXPECT_FALSE(error_message(reply).starts_with("Invalid command: ")) << reply.dump();
        if (!line.required.empty()) {
            const std::string& first = line.required.front();
            // The reply also carries the line's "message_id" when it has one.
            EXPECT_EQ(error_message(ask(client, line.text_without(first))),
                      "Invalid command: missing field `" + first + "`");
        }
    }
    EXPECT_TRUE(engine_->running());
}

// A line near the control limit whose bulk is a member no command reads is
// answered as the command alone is.
TEST_F(VocabularyOverTcp, ALineOfSkippedBulkIsAnsweredNormally) {
    LineClient client(port_);
    ASSERT_TRUE(client.connected());
    const nlohmann::json expected = ask(client, R"({"cmd":"engine.ping"})");
    ASSERT_TRUE(expected.is_object());
    ASSERT_TRUE(error_message(expected).empty()) << expected.dump();

    const std::size_t room = ipc::kMaxCommandLineBytes - 64;
    std::string as_string = R"({"padding":")" + std::string(room - 16, 'x') + R"(","cmd":"engine.ping"})";
    std::string as_array = R"({"cmd":"engine.ping","padding":[)";
    while (as_array.size() + 32 < room) as_array += "[[1,2],{\"a\":[3]}],";
    as_array += "0]}";
    for (const std::string* line : {&as_string, &as_array}) {
        ASSERT_LT(line->size(), ipc::kMaxCommandLineBytes);
        // A generous deadline: the engine reads 64 MiB and so does its reader.
        EXPECT_EQ(ask(client, *line, std::chrono::seconds(120)), expected);
    }
    EXPECT_TRUE(engine_->running());
}

}  // namespace
