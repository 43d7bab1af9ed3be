#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bringup/engine_process.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

// What one control client may take from the engine, and the ids and screen
// names it may hand it: the real engine binary, plain TCP clients on
// loopback, exact reply lines.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
using support::LineClient;

constexpr std::string_view kPong = R"({"type":"pong","version":"0.1.0"})";
constexpr std::string_view kLineTooLong = R"({"message":"Invalid command: line longer than 67108864 bytes","type":"error"})";

// One engine for the suite, whose saved screens are "main" and "stage".
class EngineOverTcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        settings::AppSettings saved;
        saved.switcher_screens = {"main", "stage"};
        std::ostringstream quiet;
        ASSERT_TRUE(saved.save(dir_->path() / "home", settings::SettingsLog{quiet, quiet}).has_value()) << quiet.str();
        port_ = free_loopback_port();
        std::string socket = "--socket=127.0.0.1:";
        socket += std::to_string(port_);
        engine_ = new EngineProcess(dir_->path(), {socket},
                                    {{"HOME", (dir_->path() / "home").string()},
                                     {"OV_WEB_HOST", "127.0.0.1"},
                                     {"OV_WEB_PORT", std::to_string(free_loopback_port())}});
        ASSERT_TRUE(await_connectable(port_));
    }
    static void TearDownTestSuite() {
        delete engine_;
        delete dir_;
    }

    static std::string ask(LineClient& client, const std::string& line) {
        EXPECT_TRUE(client.send(line + "\n"));
        return client.read_reply(20s).value_or("(no reply)");
    }

    static void expect_still_serving() {
        LineClient probe(port_);
        ASSERT_TRUE(probe.connected());
        EXPECT_EQ(ask(probe, R"({"cmd":"engine.ping"})"), kPong);
        EXPECT_TRUE(engine_->running());
    }

    static TempDir* dir_;
    static EngineProcess* engine_;
    static std::uint16_t port_;
};

TempDir* EngineOverTcp::dir_ = nullptr;
EngineProcess* EngineOverTcp::engine_ = nullptr;
std::uint16_t EngineOverTcp::port_ = 0;

// ---- connections per host --------------------------------------------------

TEST_F(EngineOverTcp, OneHostHoldsAtMost64ConnectionsAndTheNextIsToldWhy) {
    std::vector<std::unique_ptr<LineClient>> held;
    for (int index = 0; index < 64; ++index) {
        held.push_back(std::make_unique<LineClient>(port_));
        ASSERT_EQ(ask(*held.back(), R"({"cmd":"engine.ping"})"), kPong) << "connection " << index + 1;
    }
    LineClient refused(port_);
    ASSERT_TRUE(refused.connected());
    EXPECT_EQ(refused.read_line(20s),
              R"({"message":"Failed to accept the control connection: 64 connections from 127.0.0.1 are open, the most one host may hold","type":"error"})");
    EXPECT_TRUE(refused.closed_by_peer(20s));
    // The held ones are still served.
    EXPECT_EQ(ask(*held.front(), R"({"cmd":"engine.ping","message_id":9})"),
              R"({"message_id":9,"type":"pong","version":"0.1.0"})");

    // A place given back is a place for the next client. The engine learns
    // of the close on its own time, so the next client may still be early.
    held.pop_back();
    bool served = false;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!served && std::chrono::steady_clock::now() < until) {
        LineClient next(port_);
        served = next.send("{\"cmd\":\"engine.ping\"}\n") && next.read_reply(20s) == kPong;
    }
    EXPECT_TRUE(served);
}

// ---- bytes of unfinished lines ---------------------------------------------

// Five clients each send a line just short of 64 MiB; four of them fit
// within the 256 MiB all connections may hold together, the fifth does not.
// Whichever connection's bytes cross the allowance is told and closed; the
// others finish their lines and are answered. A send returns once the kernel
// holds the rest, at most some megabytes per connection on loopback, so by
// the time all five have returned the engine has read well past 256 MiB and
// the crossing has happened.
TEST_F(EngineOverTcp, UnfinishedLinesBeyondTheSharedAllowanceCloseTheConnectionThatCrossesIt) {
    constexpr int kClients = 5;
    std::string head = R"({"cmd":"engine.ping","padding":")";
    const std::string body = head + std::string(64 * 1024 * 1024 - 64, 'p');
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int index = 0; index < kClients; ++index) {
        clients.push_back(std::make_unique<LineClient>(port_));
        ASSERT_TRUE(clients.back()->connected());
    }
    std::vector<std::thread> senders;
    for (auto& client : clients) {
        // A refused client's send may fail part way; what it is told is
        // checked below.
        senders.emplace_back([&client, &body] { client->send(body); });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    int answered = 0;
    int refused = 0;
    for (auto& client : clients) {
        // One at a time, so the engine parses one such line at a time.
        client->send("\"}\n");
        const auto reply = client->read_reply(60s);
        if (reply == kPong) {
            ++answered;
        } else {
            EXPECT_EQ(reply, kLineTooLong);
            EXPECT_TRUE(client->closed_by_peer(20s));
            ++refused;
        }
    }
    EXPECT_EQ(answered, kClients - 1);
    EXPECT_EQ(refused, 1);
    // Answered lines gave their bytes back: a client may buffer again.
    clients.clear();
    LineClient later(port_);
    ASSERT_TRUE(later.send(body));
    EXPECT_EQ(ask(later, "\"}"), kPong);
}

// ---- ids -------------------------------------------------------------------

struct IdCase {
    const char* name;
    std::string line;
    std::string expected;
};

void PrintTo(const IdCase& test_case, std::ostream* out) { *out << test_case.name; }

std::string id_of(std::size_t bytes) { return std::string(bytes, 'i'); }

// The reply carries the command's message id 4, when the command is an
// object that can hold one.
std::string too_long(std::string_view member, std::size_t bytes, bool with_id = true) {
    std::string reply = R"({"message":"Invalid command: \")";
    reply += member;
    reply += R"(\" is )";
    reply += std::to_string(bytes);
    reply += R"( bytes long; an id may hold at most 256 bytes",)";
    reply += with_id ? R"("message_id":4,"type":"error"})" : R"("type":"error"})";
    return reply;
}

class OverLongIds : public EngineOverTcp, public ::testing::WithParamInterface<IdCase> {};

TEST_P(OverLongIds, AreRefusedWithOneClearError) {
    LineClient client(port_);
    EXPECT_EQ(ask(client, GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OverLongIds,
    ::testing::Values(
        IdCase{"screen_id_of_a_take",
               R"({"cmd":"switcher.take","screen_id":")" + id_of(257) + R"(","message_id":4})",
               too_long("screen_id", 257)},
        IdCase{"screen_id_of_100_kb",
               R"({"cmd":"switcher.cut","screen_id":")" + id_of(100 * 1024) + R"(","message_id":4})",
               too_long("screen_id", 100 * 1024)},
        IdCase{"video_id", R"({"cmd":"video.play","video_id":")" + id_of(300) + R"(","message_id":4})",
               too_long("video_id", 300)},
        IdCase{"layer_id_of_a_patch",
               R"({"cmd":"layer.patch","screen_id":"main","bus":"pvw","layer_id":")" + id_of(1000) +
                   R"(","patch":{},"message_id":4})",
               too_long("layer_id", 1000)},
        IdCase{"bus", R"({"cmd":"layer.remove","screen_id":"main","bus":")" + id_of(400) +
                          R"(","layer_id":"L1","message_id":4})",
               too_long("bus", 400)},
        IdCase{"new_screen_id", R"({"cmd":"screen.rename","screen_id":"stage","new_screen_id":")" + id_of(257) +
                                    R"(","message_id":4})",
               too_long("new_screen_id", 257)},
        IdCase{"video_id_inside_a_source",
               R"({"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"video","video_id":")" +
                   id_of(257) + R"("},"message_id":4})",
               too_long("video_id", 257)},
        IdCase{"given_by_position", R"(["switcher.swap",")" + id_of(257) + R"(",4])", too_long("screen_id", 257, false)},
        // At the limit the id is read, and the command goes on to its own answer.
        IdCase{"screen_id_of_256_bytes",
               R"({"cmd":"screen.rename","screen_id":")" + id_of(256) + R"(","new_screen_id":"x","message_id":4})",
               R"({"message":"Screen ')" + id_of(256) + R"(' not found","message_id":4,"type":"error"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- screen rename ---------------------------------------------------------

struct RenameCase {
    const char* name;
    std::string line;
    std::string expected;
};

void PrintTo(const RenameCase& test_case, std::ostream* out) { *out << test_case.name; }

class ScreenRename : public EngineOverTcp, public ::testing::WithParamInterface<RenameCase> {};

// None of these changes a screen, so they share one engine in any order.
TEST_P(ScreenRename, AnswersExactly) {
    LineClient client(port_);
    EXPECT_EQ(ask(client, GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ScreenRename,
    ::testing::Values(
        RenameCase{"to_its_own_id", R"({"cmd":"screen.rename","screen_id":"stage","new_screen_id":" stage ","message_id":1})",
                   R"({"message_id":1,"old_screen_id":"stage","screen":{"id":"stage","output_enabled":true,"transition_active":false,"transition_progress":0.0},"type":"screen_renamed"})"},
        RenameCase{"padded_to_its_own_id", R"({"cmd":"screen.rename","screen_id":" stage ","new_screen_id":"stage"})",
                   R"({"old_screen_id":"stage","screen":{"id":"stage","output_enabled":true,"transition_active":false,"transition_progress":0.0},"type":"screen_renamed"})"},
        RenameCase{"no_such_screen_to_itself", R"({"cmd":"screen.rename","screen_id":"ghost","new_screen_id":"ghost","message_id":2})",
                   R"({"message":"Screen rename failed unexpectedly","message_id":2,"type":"error"})"},
        RenameCase{"default_screen", R"({"cmd":"screen.rename","screen_id":" main ","new_screen_id":"x"})",
                   R"({"message":"Default screen cannot be renamed","type":"error"})"},
        RenameCase{"onto_a_taken_id", R"({"cmd":"screen.rename","screen_id":"stage","new_screen_id":"main"})",
                   R"({"message":"Screen 'main' already exists","type":"error"})"},
        RenameCase{"blank_new_id", R"({"cmd":"screen.rename","screen_id":"stage","new_screen_id":"  "})",
                   R"({"message":"Screen ID cannot be empty","type":"error"})"},
        RenameCase{"multiviewer_to_plain", R"({"cmd":"screen.rename","screen_id":"multiviewer_1","new_screen_id":"stage2"})",
                   R"x({"message":"Screen rename 'multiviewer_1' -> 'stage2' is not allowed (multiviewer/non-multiviewer IDs cannot be mixed)","type":"error"})x"},
        RenameCase{"reserved_new_id", R"({"cmd":"screen.rename","screen_id":"stage","new_screen_id":"__grid_preview_a"})",
                   R"({"message":"Screen ID '__grid_preview_a' is reserved and cannot be used","type":"error"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineOverTcp, RenameMovesTheScreenAndSavesIt) {
    LineClient client(port_);
    EXPECT_EQ(ask(client, R"({"cmd":"screen.rename","screen_id":"stage","new_screen_id":"stage2"})"),
              R"({"old_screen_id":"stage","screen":{"id":"stage2","output_enabled":true,"transition_active":false,"transition_progress":0.0},"type":"screen_renamed"})");
    const std::string saved =
        read_text(dir_->path() / "home" / "Documents" / "ORVANE" / "Preferences" / "settings.json");
    EXPECT_NE(saved.find("\"stage2\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"stage\""), std::string::npos) << saved;
    // The old id names no screen any more; the new one does.
    EXPECT_EQ(ask(client, R"({"cmd":"layer.add","screen_id":"stage2","bus":"pvw","source":{"type":"solid","color":[0,0,1,1]}})"),
              R"({"bus":"pvw","layer_id":"L1","screen_id":"stage2","type":"layer_added"})");
    EXPECT_EQ(ask(client, R"({"cmd":"layer.add","screen_id":"stage","bus":"pvw","source":{"type":"solid","color":[0,0,1,1]}})"),
              R"({"message":"Screen 'stage' not found","type":"error"})");
    EXPECT_EQ(ask(client, R"({"cmd":"screen.rename","screen_id":"stage2","new_screen_id":"stage"})"),
              R"({"old_screen_id":"stage2","screen":{"id":"stage","output_enabled":true,"transition_active":false,"transition_progress":0.0},"type":"screen_renamed"})");
    expect_still_serving();
}

// Saved presets follow a renamed screen: the file is rewritten in place and
// the clients are told the presets changed.
TEST_F(EngineOverTcp, RenameRewritesTheSavedPresetsThatNameTheScreen) {
    const std::filesystem::path presets = dir_->path() / "home" / "Documents" / "Orvane" / "presets";
    const std::filesystem::path show = presets / "show.json";
    const std::filesystem::path other = presets / "other.json";
    constexpr std::string_view kOther = R"({"metadata":{"id":"other","screen_ids":["main"]},"screen_layers":[{"screen_id":"main","layers":[]}]})";
    {
        std::ofstream(show) << R"({"metadata":{"id":"show","screen_ids":["stage"]},"screen_layers":[{"screen_id":"stage","layers":[]}],)"
                               R"("layers":[{"id":"L1","source":{"type":"screen","source_screen_id":"stage","source_bus":"pgm"}}]})";
        std::ofstream(other) << kOther;
    }
    const auto names_of = [&](const std::filesystem::path& path) {
        const nlohmann::json preset = nlohmann::json::parse(read_text(path));
        return std::vector<std::string>{preset["metadata"]["screen_ids"][0], preset["screen_layers"][0]["screen_id"],
                                        preset["layers"][0]["source"]["source_screen_id"]};
    };
    // Lines until an event of that name, or the deadline.
    const auto hears = [](LineClient& client, std::string_view event) {
        std::string wanted = R"({"event":")";
        wanted += event;
        wanted += '"';
        for (auto line = client.read_line(10s); line; line = client.read_line(10s)) {
            if (line->starts_with(wanted)) {
                return true;
            }
        }
        return false;
    };

    LineClient client(port_);
    const struct {
        const char* from;
        const char* to;
    } renames[] = {{"stage", "stage2"}, {"stage2", "stage"}};
    for (const auto& rename : renames) {
        std::string line = R"({"cmd":"screen.rename","screen_id":")";
        line += rename.from;
        line += R"(","new_screen_id":")";
        line += rename.to;
        line += R"("})";
        EXPECT_NE(ask(client, line).find(R"("type":"screen_renamed")"), std::string::npos);
        EXPECT_TRUE(hears(client, "presets_changed")) << rename.from << " -> " << rename.to;
        EXPECT_EQ(names_of(show), (std::vector<std::string>{rename.to, rename.to, rename.to}));
        EXPECT_EQ(read_text(other), kOther) << "a preset that names neither screen is left alone";
    }
    std::filesystem::remove(show);
    std::filesystem::remove(other);
    expect_still_serving();
}

}  // namespace
