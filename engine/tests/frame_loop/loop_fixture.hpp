#pragma once
// What the frame loop's stages work on in these tests: a real engine state
// and one real renderer per test binary (creating the GL context is the slow
// part on llvmpipe).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"

namespace engine_testing {

inline std::unique_ptr<engine::EngineState> make_state() {
    return engine::EngineState::create_from_settings(
        settings::AppSettings{}, engine::Capabilities{},
        common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity), nullptr, nullptr,
        std::nullopt);
}

inline metal_engine::MetalEngine& shared_renderer() {
    static const std::unique_ptr<metal_engine::MetalEngine> renderer = [] {
        auto created = metal_engine::MetalEngine::create(64, 36, std::chrono::steady_clock::now());
        if (!created) {
            std::fprintf(stderr, "renderer for the loop tests: %s\n", created.error().c_str());
            std::abort();
        }
        return std::move(*created);
    }();
    return *renderer;
}

}  // namespace engine_testing
