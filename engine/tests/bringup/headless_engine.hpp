#pragma once
// The real engine binary, headless, with its own home folder and settings,
// and the helpers a control program needs to talk to it line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_process.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

namespace bringup {

struct HeadlessEngine {
    TempDir dir;
    std::filesystem::path home = dir.path() / "home";
    std::uint16_t control_port = free_loopback_port();
    std::uint16_t web_port = free_loopback_port();
    std::unique_ptr<EngineProcess> process;

    // `prepare` may change the settings document or put files into the home
    // folder before the engine starts; `extra_env` adds to (or, with no
    // value, removes from) the engine's environment.
    explicit HeadlessEngine(settings::AppSettings document,
                            const std::function<void(const std::filesystem::path& home)>& prepare = {},
                            std::map<std::string, std::optional<std::string>> extra_env = {}) {
        std::filesystem::create_directories(home);
        EXPECT_TRUE(document.save(home, settings::SettingsLog::standard()).has_value());
        if (prepare) {
            prepare(home);
        }
        std::string socket = "--socket=127.0.0.1:";
        socket += std::to_string(control_port);
        std::map<std::string, std::optional<std::string>> env{{"HOME", home.string()},
                                                              {"DISPLAY", std::nullopt},
                                                              {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0"},
                                                              {"OV_WEB_HOST", "127.0.0.1"},
                                                              {"OV_WEB_PORT", std::to_string(web_port)}};
        env.merge(extra_env);
        process = std::make_unique<EngineProcess>(dir.path(), std::vector<std::string>{socket}, env);
    }
};

// A settings document for a small headless composition.
inline settings::AppSettings small_composition(double fps, std::uint32_t width, std::uint32_t height) {
    settings::AppSettings document;
    document.composition = {fps, width, height};
    document.screen_compositions.clear();
    return document;
}

// Reads lines until one satisfies `accept`; none at the deadline.
inline std::optional<nlohmann::json> await_json(support::LineClient& client,
                                                const std::function<bool(const nlohmann::json&)>& accept,
                                                std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        auto line = client.read_line(std::max(left, std::chrono::milliseconds(1)));
        if (!line) {
            return std::nullopt;
        }
        nlohmann::json value = nlohmann::json::parse(*line, nullptr, false);
        if (!value.is_discarded() && accept(value)) {
            return value;
        }
    }
    return std::nullopt;
}

inline bool is_reply(const nlohmann::json& value) { return value.is_object() && value.contains("type"); }

inline bool is_reply_to(const nlohmann::json& value, std::int64_t message_id) {
    return is_reply(value) && value.value("message_id", std::int64_t{-1}) == message_id;
}

// Sends one command with the message id and waits for its reply.
inline nlohmann::json send_command(support::LineClient& client, nlohmann::json command, std::int64_t message_id) {
    command["message_id"] = message_id;
    EXPECT_TRUE(client.send(command.dump() + "\n"));
    auto reply = await_json(client, [&](const nlohmann::json& value) { return is_reply_to(value, message_id); },
                            std::chrono::seconds(20));
    EXPECT_TRUE(reply.has_value()) << command.dump();
    return reply.value_or(nlohmann::json{});
}

// The threads the process runs now.
inline std::size_t thread_count(pid_t pid) {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

}  // namespace bringup
