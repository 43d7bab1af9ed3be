#include "frame_loop/atlas_preview_stream.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "platform/codec/video_encoder.hpp"
#include "platform/gpu/gpu.hpp"
#include "screen_assembly/atlas_composer.hpp"
#include "screen_assembly/screen_ids.hpp"

namespace engine {

namespace {

const std::string kAtlasScreenId = "__atlas";
constexpr std::string_view kAtlasBuses[] = {screen_assembly::kBusPgm, screen_assembly::kBusPvw};
// Consecutive failed encodes after which the encoder is made anew.
constexpr std::uint32_t kEncodeFailuresBeforeReset = 4;
// Stall recovery: this many empty polls spanning at least this long.
constexpr std::uint32_t kStallEmptyPolls = 120;
constexpr std::chrono::milliseconds kStallTimeout{4500};
// More snapshots than this after pruning means keys are leaking.
constexpr std::size_t kPreviewTextureCap = 64;
constexpr bool kEncodersAreSoftware = true;

std::string atlas_default_codec_text() {
    return default_webcodecs_codec_for_encoder_codec(preview_stream_codec_for_screen(kAtlasScreenId));
}

platform::codec::VideoCodec encoder_codec_for(EncoderCodec codec) {
    return codec == EncoderCodec::hevc ? platform::codec::VideoCodec::Hevc : platform::codec::VideoCodec::H264;
}

// Log lines built by appending: g++ 12 warns falsely on chains of operator+.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text.append(part);
    return text;
}

std::uint32_t saturating_increment(std::uint32_t value) { return value == UINT32_MAX ? value : value + 1; }

std::string size_text(std::pair<std::uint32_t, std::uint32_t> size) {
    std::string text = std::to_string(size.first);
    text.append("x").append(std::to_string(size.second));
    return text;
}

// Clears the published atlas; true when there was something to clear.
bool clear_published_atlas(EngineState& state) {
    bool cleared = false;
    {
        auto layout = state.previews.latest_atlas_layout.write();
        cleared = layout->has_value();
        layout->reset();
    }
    {
        auto frame = state.previews.latest_atlas_frame.write();
        cleared = cleared || frame->has_value();
        frame->reset();
    }
    return cleared;
}

}  // namespace

AtlasStreamSettings AtlasStreamSettings::from(const StartupSwitches& switches) {
    AtlasStreamSettings settings;
    settings.prefer_software = switches.atlas_encoder_prefer_software;
    settings.force_keyframe_every_frame = switches.h264_atlas_force_keyframe_every_frame;
    settings.stall_recovery = switches.h264_atlas_stall_recovery;
    settings.software_max_width = switches.atlas_software_max_width;
    settings.software_max_height = switches.atlas_software_max_height;
    return settings;
}

nlohmann::json atlas_tile_json(const screen_assembly::AtlasConfigTile& tile) {
    return {{"screen_id", tile.screen_id},
            {"bus", tile.bus},
            {"x", tile.x},
            {"y", tile.y},
            {"width", tile.width},
            {"height", tile.height},
            {"composition_width", tile.source_width},
            {"composition_height", tile.source_height}};
}

json::Value atlas_layout_json(const std::string& codec, std::uint32_t width, std::uint32_t height,
                              std::uint32_t framerate, const std::vector<screen_assembly::AtlasConfigTile>& tiles) {
    nlohmann::json tile_list = nlohmann::json::array();
    for (const screen_assembly::AtlasConfigTile& tile : tiles) {
        tile_list.push_back(atlas_tile_json(tile));
    }
    nlohmann::json atlas = {{"codec", codec},
                            {"width", width},
                            {"height", height},
                            {"framerate", framerate},
                            {"tiles", std::move(tile_list)}};
    return json::Value(nlohmann::json{{"type", "atlas_config"}, {"atlas", std::move(atlas)}});
}

bool atlas_config_changed(const std::optional<json::Value>& last_sent, const json::Value& next) {
    return !last_sent.has_value() || !(*last_sent == next);
}

struct AtlasPreviewStream::Encoder {
    std::unique_ptr<platform::codec::AVAssetWriterEncoder> encoder;
    // The loop never waits for the atlas to reach memory.
    ReadbackEncoderFeed readback;
    // Numbers the frames taken from the encoder, across re-creations.
    std::uint64_t sequence = 0;
};

AtlasPreviewStream::AtlasPreviewStream(AtlasStreamSettings settings, Clock::time_point now)
    : settings_(settings),
      composer_(std::make_unique<screen_assembly::AtlasComposer>()),
      codec_text_(atlas_default_codec_text()),
      last_output_at_(now) {}

AtlasPreviewStream::~AtlasPreviewStream() = default;

void AtlasPreviewStream::schedule_frame(PreviewTick& tick, Clock::time_point now) {
    tick.atlas_frame_due = tick.encode_previews && tick.atlas_active && schedule_.due(now, tick.preview_fps);
}

void AtlasPreviewStream::run(EngineState& state, metal_engine::MetalEngine& renderer,
                             screen_assembly::AsyncBlitLanes& copy_lanes, PreviewTick& tick,
                             const std::vector<std::string>& screen_ids, Clock::time_point now) {
    if (!tick.encode_previews || !tick.atlas_active) return;
    if (!tick.atlas_frame_due) {
        // A key frame asked for between two atlas frames goes to the next one.
        if (tick.atlas_keyframe_due) state.previews.atlas_keyframe_requested.store(true);
        return;
    }
    add_missing_tiles(state, tick, screen_ids);
    std::stable_sort(tick.atlas_frames.begin(), tick.atlas_frames.end(), [](const auto& a, const auto& b) {
        return std::tie(a.screen_id, a.bus) < std::tie(b.screen_id, b.bus);
    });
    const auto eligible = static_cast<std::size_t>(
        std::count_if(screen_ids.begin(), screen_ids.end(),
                      [](const std::string& id) { return screen_assembly::is_atlas_eligible_screen_id(id); }));
    std::optional<screen_assembly::AtlasLayout> layout =
        screen_assembly::build_atlas_layout(tick.atlas_frames, std::max<std::size_t>(eligible, 1));
    if (!layout) {
        // The encoder stays: tiles usually come back on the next tick.
        if (clear_published_atlas(state)) tick.h264_changed = true;
        return;
    }
    // The cap exists for software encoders, and every encoder here is one
    // (libavcodec's x264/x265): an uncapped atlas of several screens would
    // take a whole core away from rendering while a browser watches.
    if (settings_.prefer_software || kEncodersAreSoftware) {
        const std::pair<std::uint32_t, std::uint32_t> size{layout->width, layout->height};
        const auto fitted = screen_assembly::fit_atlas_size_within_bounds(
            size.first, size.second, settings_.software_max_width, settings_.software_max_height);
        if (fitted != size) {
            if (last_downscale_ != std::pair{size, fitted}) {
                std::string line = "[H264 Atlas] Software mode downscale: ";
                line.append(size_text(size)).append(" -> ").append(size_text(fitted));
                common::log_info(line);
            }
            last_downscale_ = std::pair{size, fitted};
            layout = screen_assembly::scale_atlas_layout(std::move(*layout), fitted.first, fitted.second);
        }
    }
    // Not waited for: the readback that takes the atlas is queued behind its
    // draw on the one GL context, and is itself collected on the next feed.
    auto composed = composer_->compose(renderer, copy_lanes, layout->width, layout->height, layout->render_tiles, false);
    if (!composed) {
        common::log_warn(joined({"[H264 Atlas] Compose failed: ", composed.error()}));
        return;
    }
    keep_encoder(state, {layout->width, layout->height}, tick.preview_fps, now);
    if (encoder_) encode(state, renderer.metal_device().device(), tick, *composed, now);
    publish_layout(state, tick, *layout);
}

// Screens not rendered this tick still show, with their last snapshot.
void AtlasPreviewStream::add_missing_tiles(const EngineState& state, PreviewTick& tick,
                                           const std::vector<std::string>& screen_ids) {
    std::set<std::pair<std::string, std::string>> present;
    for (const auto& frame : tick.atlas_frames) present.emplace(frame.screen_id, frame.bus);
    for (const std::string& id : screen_ids) {
        if (!screen_assembly::is_atlas_eligible_screen_id(id)) continue;
        for (std::string_view bus : kAtlasBuses) {
            std::pair<std::string, std::string> pair{id, std::string(bus)};
            if (present.contains(pair)) continue;
            const auto cached = preview_textures_.find(atlas_snapshot_key(id, bus));
            if (cached == preview_textures_.end()) continue;
            const settings::CompositionSettings profile = state.compositions.get_screen_composition_profile(id);
            tick.atlas_frames.push_back({id, pair.second, cached->second, profile.width, profile.height});
            present.insert(std::move(pair));
        }
    }
}

void AtlasPreviewStream::keep_encoder(EngineState& state, std::pair<std::uint32_t, std::uint32_t> size,
                                      std::uint32_t fps, Clock::time_point now) {
    if (encoder_ && encoder_size_ == size && encoder_fps_ == fps) return;
    encoder_size_ = size;
    encoder_fps_ = fps;
    codec_text_ = atlas_default_codec_text();
    platform::codec::AVAssetWriterEncoderConfig config;
    config.width = size.first;
    config.height = size.second;
    config.bitrate = preview_h264_atlas_bitrate(size.first, size.second);
    config.fps = fps;
    config.keyframe_interval = preview_keyframe_interval_for_screen(kAtlasScreenId);
    config.codec = encoder_codec_for(preview_stream_codec_for_screen(kAtlasScreenId));
    config.realtime = true;
    config.force_software_encoder = settings_.prefer_software;
    auto created = platform::codec::AVAssetWriterEncoder::create(config);
    if (!created && settings_.prefer_software) {
        common::log_warn(joined({"[H264 Atlas] Software-preferred encoder create failed: ", created.error(),
                                 ". Falling back to default encoder selection."}));
        config.force_software_encoder = false;
        created = platform::codec::AVAssetWriterEncoder::create(config);
        if (!created) {
            common::log_warn(joined({"[H264 Atlas] Failed to create atlas encoder (fallback): ", created.error()}));
        }
    } else if (!created) {
        common::log_warn(joined({"[H264 Atlas] Failed to create atlas encoder: ", created.error()}));
    }
    encoder_.reset();
    if (!created) return;
    encoder_ = std::make_unique<Encoder>();
    encoder_->encoder = std::move(*created);
    encoder_->sequence = sequence_;
    last_published_pts_.reset();
    last_output_at_ = now;
    empty_polls_ = 0;
    encode_failures_ = 0;
    // A new encoder starts a new sequence, which a decoder can join only at a key frame.
    state.previews.atlas_keyframe_requested.store(true);
}

void AtlasPreviewStream::encode(EngineState& state, platform::gpu::Device& device, PreviewTick& tick,
                                const std::shared_ptr<platform::gpu::Texture>& composed, Clock::time_point now) {
    platform::codec::AVAssetWriterEncoder& encoder = *encoder_->encoder;
    // Taken before this tick's atlas is handed over, so a frame finished
    // since the last tick comes alone and is not replaced by the next one
    // before a viewer sees it.
    std::vector<platform::codec::EncodedFrame> frames = encoder.get_encoded_frames();
    if (tick.atlas_keyframe_due || settings_.force_keyframe_every_frame) encoder.force_keyframe();
    bool reset_due = false;
    if (auto fed = encoder_->readback.feed(device, encoder, composed.get()); fed) {
        encode_failures_ = 0;
    } else {
        encode_failures_ = saturating_increment(encode_failures_);
        common::log_warn(joined({"[H264 Atlas] encode_metal_texture failed (consecutive=",
                                 std::to_string(encode_failures_), "): ", fed.error()}));
        reset_due = encode_failures_ >= kEncodeFailuresBeforeReset;
    }
    codec_text_ = webcodecs_codec_string_from_encoder(encoder, preview_stream_codec_for_screen(kAtlasScreenId));
    std::optional<webrtc::EncodedFrame> newest =
        newest_published_frame(std::move(frames), encoder.config(), codec_text_, encoder_->sequence);
    sequence_ = encoder_->sequence;
    if (newest) {
        const std::uint64_t pts = newest->timestamp_us;
        if (last_published_pts_ != pts) {
            *state.previews.latest_atlas_frame.write() = std::move(*newest);
            tick.h264_changed = true;
        }
        last_published_pts_ = pts;
        last_output_at_ = now;
        empty_polls_ = 0;
    } else {
        empty_polls_ = saturating_increment(empty_polls_);
    }
    if (settings_.stall_recovery && !reset_due && empty_polls_ >= kStallEmptyPolls &&
        now - last_output_at_ >= kStallTimeout) {
        std::array<char, 32> elapsed{};
        std::snprintf(elapsed.data(), elapsed.size(), "%.1fs",
                      std::chrono::duration<double>(now - last_output_at_).count());
        common::log_warn(joined({"[H264 Atlas] No encoded frames for ", elapsed.data(), " (empty_polls=",
                                 std::to_string(empty_polls_), "), recreating encoder"}));
        reset_due = true;
    }
    if (reset_due) {
        reset_encoder(tick.preview_fps, now);
        state.previews.atlas_keyframe_requested.store(true);
    }
}

void AtlasPreviewStream::reset_encoder(std::uint32_t fps, Clock::time_point now) {
    encoder_.reset();
    encoder_size_ = {0, 0};
    encoder_fps_ = fps;
    codec_text_ = atlas_default_codec_text();
    last_published_pts_.reset();
    last_output_at_ = now;
    empty_polls_ = 0;
    encode_failures_ = 0;
}

void AtlasPreviewStream::publish_layout(EngineState& state, PreviewTick& tick,
                                        const screen_assembly::AtlasLayout& layout) {
    json::Value value = atlas_layout_json(codec_text_, layout.width, layout.height, encoder_fps_, layout.config_tiles);
    auto stored = state.previews.latest_atlas_layout.write();
    if (atlas_config_changed(*stored, value)) {
        *stored = std::move(value);
        tick.h264_changed = true;
    }
}

void AtlasPreviewStream::limit_cache(EngineState& state, PreviewTick& tick, const std::vector<std::string>& screen_ids,
                                     Clock::time_point now) {
    if (!tick.atlas_active) {
        preview_textures_.clear();
        reset_encoder(tick.preview_fps, now);
        if (clear_published_atlas(state)) tick.h264_changed = true;
        return;
    }
    std::set<std::string> live;
    for (std::string_view bus : kAtlasBuses) live.insert(atlas_snapshot_key(screen_assembly::kMainScreenId, bus));
    for (const std::string& id : screen_ids) {
        if (id == screen_assembly::kMainScreenId || !screen_assembly::is_atlas_eligible_screen_id(id)) continue;
        for (std::string_view bus : kAtlasBuses) live.insert(atlas_snapshot_key(id, bus));
    }
    std::erase_if(preview_textures_, [&live](const auto& entry) { return !live.contains(entry.first); });
    if (preview_textures_.size() > kPreviewTextureCap) {
        common::log_warn(joined({"[H264 Atlas] atlas_preview_textures exceeded cap (",
                                 std::to_string(preview_textures_.size()), "), clearing atlas cache"}));
        preview_textures_.clear();
    }
}

}  // namespace engine
