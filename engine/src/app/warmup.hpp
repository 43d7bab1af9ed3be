#pragma once
#include <memory>
#include <optional>

#include "common/owned_thread.hpp"
#include "engine_state/engine_state.hpp"

// Pays the first, slow media listing and live-source discovery in the
// background right after start, so the first operator request does not.
namespace engine {

// Starts the thread "startup-warmup", which runs one pass and ends. The
// caller owns the thread and joins it at shutdown; std::nullopt (after a
// warning) when the thread could not be started.
std::optional<common::OwnedThread> spawn_headless_startup_warmup(std::shared_ptr<EngineState> state);

// The pass itself, on the calling thread.
void run_startup_warmup(const EngineState& state);

}  // namespace engine
