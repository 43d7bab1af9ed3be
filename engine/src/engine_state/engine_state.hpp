#pragma once
// The engine's one shared state, in parts: each part is a struct of its own
// header, and a consumer that needs one part takes that part alone. Each
// mutable member has its own lock so that a section reading the switcher
// never waits for one editing, say, the output configuration; counters and
// flags read without a lock are atomics. The device-backed part is held
// behind a pointer: this header reaches no device manager, receiver or
// output, so the dispatcher and the web server that include it build
// without them.
#include <memory>

#include "common/broadcast.hpp"
#include "engine_state/blocking_work.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/keyed.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/persisted_settings.hpp"
#include "engine_state/preview_streams.hpp"
#include "engine_state/previews.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/switcher_state.hpp"
#include "engine_state/telemetry.hpp"
#include "engine_state/timelines_and_grids.hpp"
#include "settings/app_settings.hpp"

namespace engine {

struct Devices;

struct EngineState {
    // "Map" of the members is keyed by text.
    template <class V>
    using Map = engine::Map<V>;

    // Loads the settings document of `home` (HOME as the start-up read it);
    // a document that cannot be read gives the defaults, silently (the
    // start-up logs its own load result). Later saves go to the same home.
    static std::unique_ptr<EngineState> create(Capabilities capabilities,
                                               common::Broadcast<PreviewFrame> preview_tx,
                                               std::shared_ptr<storage::StorageManager> storage,
                                               std::shared_ptr<presets::PresetManager> presets,
                                               std::optional<std::string> home);
    // The same construction from settings already in hand.
    static std::unique_ptr<EngineState> create_from_settings(settings::AppSettings settings,
                                                             Capabilities capabilities,
                                                             common::Broadcast<PreviewFrame> preview_tx,
                                                             std::shared_ptr<storage::StorageManager> storage,
                                                             std::shared_ptr<presets::PresetManager> presets,
                                                             std::optional<std::string> home);

    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;
    ~EngineState();

    EngineStatus status;
    SwitcherState switching;
    Compositions compositions;
    RequestQueues requests;
    MediaCaches media;
    PreviewStreams previews;
    TimelinesAndGrids playback;
    PersistedSettings persisted;
    // Never null: created with the state.
    const std::unique_ptr<Devices> devices;
    // Declared last so it is destroyed first: its jobs may use every part
    // above until the thread is joined.
    BlockingWork blocking_work{"ov-blocking"};

private:
    struct Restored;
    EngineState(Restored restored, Capabilities capabilities, common::Broadcast<PreviewFrame> preview_tx,
                std::shared_ptr<storage::StorageManager> storage, std::shared_ptr<presets::PresetManager> presets);
};

}  // namespace engine
