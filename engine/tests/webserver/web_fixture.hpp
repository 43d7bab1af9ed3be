#pragma once
// An engine state of its own for each test, with default settings and no
// stores, as the web server sees it.
#include <memory>

#include "common/broadcast.hpp"
#include "engine_state/engine_state.hpp"

namespace web_test {

inline std::shared_ptr<engine::EngineState> make_state() {
    return std::shared_ptr<engine::EngineState>(engine::EngineState::create_from_settings(
        settings::AppSettings{}, engine::Capabilities{},
        common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity), nullptr, nullptr,
        std::nullopt));
}

}  // namespace web_test
