#pragma once
// A real engine state in a temporary home with a media library, driven
// through the command handler exactly as a connection drives it, with the
// event channel and the request queues open to inspection.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_state/engine_state.hpp"
#include "support/scoped_env.hpp"
#include "support/wait_until.hpp"
#include "ipc/command_line.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "ipc/response.hpp"
#include "storage/storage_manager.hpp"

namespace dispatch_test {

class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-dispatch-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            dir = pattern;
        }
        home = dir / "home";
        media = dir / "media";
        ScopedEnv::set("HOME", home.string());
        std::filesystem::create_directories(media);
        auto library = storage::StorageManager::create(media);
        state = engine::EngineState::create_from_settings(
            settings::AppSettings{}, engine::Capabilities{}, common::Broadcast<engine::PreviewFrame>(16),
            library ? std::make_shared<storage::StorageManager>(std::move(*library)) : nullptr, nullptr,
            home.string());
        events = std::make_unique<common::BroadcastReceiver<ipc::IpcEvent>>(state->status.event_tx.subscribe());
    }

    // The reply as its JSON object, members sorted as a client reads them.
    nlohmann::json run(std::string_view line) {
        return ipc::response_to_value(ipc::handle_command(line, *state, ipc::CommandHooks{}));
    }

    std::vector<ipc::IpcEvent> take_events() {
        std::vector<ipc::IpcEvent> taken;
        for (auto received = events->try_receive(); received.value; received = events->try_receive()) {
            taken.push_back(std::move(*received.value));
        }
        return taken;
    }

    // (screen, bus) of each "bus_layers_changed" sent since the last call.
    std::vector<std::pair<std::string, std::string>> bus_changes() {
        std::vector<std::pair<std::string, std::string>> changes;
        for (const ipc::IpcEvent& event : take_events()) {
            if (const auto* changed = std::get_if<ipc::BusLayersChangedEvent>(&event.kind)) {
                changes.emplace_back(changed->screen_id, changed->bus);
            }
        }
        return changes;
    }

    // Background document loads have finished (or the deadline passed).
    bool background_work_done(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        return support::wait_until([&] { return state->blocking_work.pending() == 0; }, deadline,
                                   std::chrono::milliseconds(2));
    }

    static std::string message_of(const nlohmann::json& reply) { return reply.value("message", std::string()); }

    ~DispatchTest() override {
        events.reset();
        state.reset();  // joins the background worker before its files go
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    ScopedEnv env{"HOME"};
    std::filesystem::path dir;
    std::filesystem::path home;
    std::filesystem::path media;
    std::unique_ptr<engine::EngineState> state;
    std::unique_ptr<common::BroadcastReceiver<ipc::IpcEvent>> events;
};

}  // namespace dispatch_test
