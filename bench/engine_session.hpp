#pragma once
// The real engine binary for the running-engine benchmarks: headless, with a
// temporary HOME holding a settings document for the asked composition, on
// free loopback ports, as the bring-up tests start it. One control
// connection carries commands and their replies; a second one only listens,
// so telemetry is read without commands in between.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bringup/engine_process.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

namespace bench_support {

class EngineSession {
public:
    // Nothing, with `error` set, when the engine does not take connections.
    // `prepare` may put files into the media folder before the engine starts.
    static std::unique_ptr<EngineSession> start(double fps, std::uint32_t width, std::uint32_t height,
                                                std::string& error,
                                                const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        using namespace std::chrono_literals;
        std::unique_ptr<EngineSession> session(new EngineSession());
        const std::filesystem::path home = session->dir_.path() / "home";
        session->media_ = settings::AppSettings::media_dir(home);
        std::filesystem::create_directories(session->media_);
        settings::AppSettings document;
        document.composition = {fps, width, height};
        document.screen_compositions.clear();
        if (!document.save(home, settings::SettingsLog::standard())) {
            error = "the settings document could not be written";
            return nullptr;
        }
        if (prepare) prepare(session->media_);
        const std::uint16_t control_port = bringup::free_loopback_port();
        session->web_port_ = bringup::free_loopback_port();
        session->process_ = std::make_unique<bringup::EngineProcess>(
            session->dir_.path(), std::vector<std::string>{"--socket=127.0.0.1:" + std::to_string(control_port)},
            std::map<std::string, std::optional<std::string>>{
                {"HOME", home.string()},
                {"DISPLAY", std::nullopt},
                {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0"},
                {"OV_WEB_HOST", "127.0.0.1"},
                {"OV_WEB_PORT", std::to_string(session->web_port_)}});
        if (!bringup::await_connectable(control_port, 30s)) {
            error = "the engine did not start";
            return nullptr;
        }
        session->control_ = std::make_unique<support::LineClient>(control_port);
        session->events_ = std::make_unique<support::LineClient>(control_port);
        return session;
    }

    ~EngineSession() {
        if (!process_) return;
        process_->send(SIGTERM);
        (void)process_->wait_exit(std::chrono::seconds(15));
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    pid_t pid() const { return process_->pid(); }
    std::uint16_t web_port() const { return web_port_; }
    bool running() { return process_->running(); }
    const std::filesystem::path& media() const { return media_; }
    support::LineClient& events() { return *events_; }

    // Sends one command and waits for the reply that echoes its message id.
    std::optional<nlohmann::json> request(nlohmann::json command) {
        command["message_id"] = ++message_id_;
        if (!control_->send(command.dump() + "\n")) return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            auto line = control_->read_reply(std::max(left, std::chrono::milliseconds(1)));
            if (!line) return std::nullopt;
            nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
            if (reply.is_object() && reply.value("message_id", -1) == message_id_) return reply;
        }
        return std::nullopt;
    }

    // True when a reply came and it is not an error.
    bool ok(nlohmann::json command) {
        auto reply = request(std::move(command));
        return reply && reply->value("type", "") != "error";
    }

private:
    EngineSession() = default;

    bringup::TempDir dir_;
    std::filesystem::path media_;
    std::uint16_t web_port_ = 0;
    std::unique_ptr<bringup::EngineProcess> process_;
    std::unique_ptr<support::LineClient> control_;
    std::unique_ptr<support::LineClient> events_;
    int message_id_ = 0;
};

}  // namespace bench_support
