#pragma once
// The multiview atlas stream of "/ws/h264": while a browser watches it, the
// tiles the preview stages offered this tick (and the last snapshot of every
// other eligible screen) are laid out in one grid, drawn into one texture,
// encoded and published with a layout that tells the browser where each
// screen's program and preview sit. Nobody watching tears it all down.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame_loop/main_preview_streams.hpp"
#include "config/startup_switches.hpp"
#include "json/value.hpp"

namespace metal_engine {
class MetalEngine;
}
namespace screen_assembly {
class AsyncBlitLanes;
class AtlasComposer;
}

namespace engine {

struct EngineState;

// The start-up's atlas switches.
struct AtlasStreamSettings {
    // Also keeps the atlas within the software cap below.
    bool prefer_software = false;
    // For diagnosis only: every frame a key frame, as when a decoder is suspect.
    bool force_keyframe_every_frame = false;
    // Re-make an encoder that has stopped giving frames.
    bool stall_recovery = false;
    std::uint32_t software_max_width = 1280;
    std::uint32_t software_max_height = 720;

    static AtlasStreamSettings from(const StartupSwitches& switches);
};

// One tile as clients read it: where it lies in the atlas and the size of
// the composition it shows ("screen_id", "bus", "x", "y", "width", "height",
// "composition_width", "composition_height").
nlohmann::json atlas_tile_json(const screen_assembly::AtlasConfigTile& tile);

// The published layout: {"type":"atlas_config","atlas":{"codec","width",
// "height","framerate","tiles":[tile, …]}}.
json::Value atlas_layout_json(const std::string& codec, std::uint32_t width, std::uint32_t height,
                              std::uint32_t framerate, const std::vector<screen_assembly::AtlasConfigTile>& tiles);

// Whether a layout must be sent: nothing sent yet, or any member differs.
bool atlas_config_changed(const std::optional<json::Value>& last_sent, const json::Value& next);

class AtlasPreviewStream {
public:
    using Clock = std::chrono::steady_clock;

    AtlasPreviewStream(AtlasStreamSettings settings, Clock::time_point now);
    ~AtlasPreviewStream();
    AtlasPreviewStream(const AtlasPreviewStream&) = delete;
    AtlasPreviewStream& operator=(const AtlasPreviewStream&) = delete;

    // Filled by the stages that offer tiles, pruned by limit_cache.
    AtlasTextureCache& preview_textures() { return preview_textures_; }

    // Once per tick before the stages that offer tiles: sets the tick's
    // atlas_frame_due at the preview rate while someone watches.
    void schedule_frame(PreviewTick& tick, Clock::time_point now);
    // Once per tick after every stage that offers tiles. `screen_ids` are
    // the switcher's screens of this tick, in its order.
    void run(EngineState& state, metal_engine::MetalEngine& renderer, screen_assembly::AsyncBlitLanes& copy_lanes,
             PreviewTick& tick,
             const std::vector<std::string>& screen_ids, Clock::time_point now);
    // Once per tick with the other cache limits: keeps the snapshots of live
    // eligible screens while watched, drops everything when not.
    void limit_cache(EngineState& state, PreviewTick& tick, const std::vector<std::string>& screen_ids,
                     Clock::time_point now);

private:
    struct Encoder;
    void add_missing_tiles(const EngineState& state, PreviewTick& tick, const std::vector<std::string>& screen_ids);
    void keep_encoder(EngineState& state, std::pair<std::uint32_t, std::uint32_t> size, std::uint32_t fps,
                      Clock::time_point now);
    void encode(EngineState& state, platform::gpu::Device& device, PreviewTick& tick,
                const std::shared_ptr<platform::gpu::Texture>& composed, Clock::time_point now);
    void reset_encoder(std::uint32_t fps, Clock::time_point now);
    void publish_layout(EngineState& state, PreviewTick& tick, const screen_assembly::AtlasLayout& layout);

    AtlasStreamSettings settings_;
    std::unique_ptr<screen_assembly::AtlasComposer> composer_;
    std::unique_ptr<Encoder> encoder_;
    std::pair<std::uint32_t, std::uint32_t> encoder_size_{};
    std::uint32_t encoder_fps_ = 30;
    std::string codec_text_;
    std::optional<std::uint64_t> last_published_pts_;
    // The last frame number given out, kept when the encoder is made anew.
    std::uint64_t sequence_ = 0;
    Clock::time_point last_output_at_;
    std::uint32_t empty_polls_ = 0;
    std::uint32_t encode_failures_ = 0;
    std::optional<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>>>
        last_downscale_;
    AtlasTextureCache preview_textures_;
    PreviewFeedSchedule schedule_;
};

}  // namespace engine
