#pragma once
// An engine state with default settings and no media library, for tests
// that read profiles or viewport states from it.
#include <memory>

#include "engine_state/engine_state.hpp"

namespace screen_assembly::testing {

inline std::unique_ptr<engine::EngineState> make_engine_state() {
    return engine::EngineState::create_from_settings({}, engine::Capabilities{},
                                                     common::Broadcast<engine::PreviewFrame>(4), nullptr, nullptr,
                                                     std::nullopt);
}

}  // namespace screen_assembly::testing
