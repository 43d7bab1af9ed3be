#pragma once
// Text and timer layers: the configuration a generator draws, its timeline
// and entry animation, and the generator that rasterises it into a texture
// when what it would draw has changed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "metal_engine/compositor_layer.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/text_raster_worker.hpp"

namespace metal_engine {

enum class FontWeight : std::uint8_t { Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
enum class TextAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2, Justified = 3 };
enum class VerticalAlignment : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };
enum class TimelineLoopMode : std::uint8_t { Once = 0, Loop = 1, Manual = 2 };
enum class TimelineState : std::uint8_t { Idle = 0, Running = 1, Finished = 3 };

// Keywords are matched exactly, case included; anything else gives the default.
FontWeight parse_font_weight(std::string_view keyword);
TextAlignment parse_text_alignment(std::string_view keyword);
VerticalAlignment parse_vertical_alignment(std::string_view keyword);
TimelineLoopMode parse_timeline_loop_mode(std::string_view keyword);

// Kind 0 is None; kinds 1.. carry a duration first. FadeIn 1, FadeOut 2,
// Typewriter 9; 7 and 8 carry two more values.
struct TextAnimation {
    std::uint32_t kind = 0;
    std::array<float, 3> values{};
    static constexpr std::uint32_t None = 0;
    static constexpr std::uint32_t FadeIn = 1;
    static constexpr std::uint32_t FadeOut = 2;
    static constexpr std::uint32_t Typewriter = 9;
    bool operator==(const TextAnimation&) const = default;
};

struct TextTimeline {
    bool enabled = false;
    float pre_fade = 0.0f;
    float fade_in = 0.0f;
    float hold = 0.0f;  // exactly 0 holds for ever
    float fade_out = 0.0f;
    TimelineLoopMode loop_mode = TimelineLoopMode::Manual;
    bool trigger_on_take = false;
    float total_duration() const;
    bool operator==(const TextTimeline&) const = default;
};

struct TextConfig {
    std::string text;
    std::string font_family;
    float font_size = 72.0f;
    FontWeight font_weight = FontWeight::Regular;
    Rgba text_color{1.0f, 1.0f, 1.0f, 1.0f};
    Rgba background_color{0.0f, 0.0f, 0.0f, 0.0f};
    TextAlignment alignment = TextAlignment::Center;
    VerticalAlignment vertical_alignment = VerticalAlignment::Center;
    float line_spacing = 1.0f;
    float padding = 0.0f;
    TextAnimation animation;
    float animation_delay = 0.0f;
    TextTimeline timeline;
    bool operator==(const TextConfig&) const = default;
};

TextConfig text_config_from_layer(const sources::Text& text);

struct RenderSnapshot {
    std::string text;
    float opacity = 1.0f;
    float timeline_alpha = 1.0f;
    bool operator==(const RenderSnapshot&) const = default;
};

float sanitize_positive(float value, float fallback, float min, float max);
float sanitize_non_negative(float value, float fallback, float max);
float sanitize_color_component(float value, float fallback);

class TextGenerator {
public:
    using Clock = std::chrono::steady_clock;

    // The timeline starts running when the generator is made, so a text layer
    // with its timeline enabled fades in when it first appears.
    TextGenerator(std::shared_ptr<MetalDevice> device, std::uint32_t width, std::uint32_t height, TextConfig config,
                  Clock::time_point now);
    // Rasterises on the text raster worker instead of the calling thread.
    void set_raster_async(bool async) { async_ = async; }
    // The worker that rasterises when async; without one (or when it cannot
    // start) the generator rasterises on the calling thread. It must outlive
    // the generator.
    void set_raster_worker(TextRasterWorker* worker) { raster_worker_ = worker; }

    void resize(std::uint32_t width, std::uint32_t height);
    void update_config(TextConfig config);
    void mark_dirty();
    void invalidate() { mark_dirty(); }
    // A take restarts the timeline when the layer asks for it.
    void restart_timeline_on_take(Clock::time_point now);

    float calculate_timeline_alpha(Clock::time_point now);
    float animation_progress(Clock::time_point now) const;
    RenderSnapshot build_render_snapshot(Clock::time_point now);

    // Rasterises when the configuration, size or the snapshot (text, opacity,
    // timeline alpha) differs from what the texture shows; otherwise hands
    // back the last texture. With the worker, the new raster arrives on a
    // later call and the last texture is shown meanwhile.
    std::optional<platform::gpu::TexturePtr> texture(Clock::time_point now);

    const TextConfig& config() const { return config_; }
    TimelineState timeline_state() const { return timeline_state_; }
    std::uint64_t revision() const { return revision_; }
    bool dirty() const { return dirty_; }
    std::uint64_t raster_count() const { return raster_count_; }
    bool job_in_flight() const { return job_ != nullptr; }

private:
    RasterRequest build_request(const RenderSnapshot& snapshot, std::uint64_t job_id);
    void render_text_sync(const RenderSnapshot& snapshot);
    bool submit(const RenderSnapshot& snapshot);
    void collect_raster_result();
    void upload(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height);

    std::shared_ptr<MetalDevice> device_;
    TextConfig config_;
    Clock::time_point created_at_;
    std::optional<Clock::time_point> timeline_started_at_;
    std::optional<platform::gpu::TexturePtr> texture_;
    std::optional<RenderSnapshot> rastered_snapshot_;
    std::uint64_t revision_ = 1;
    std::uint32_t width_;
    std::uint32_t height_;
    float timeline_elapsed_ = 0.0f;
    bool dirty_ = true;
    TimelineState timeline_state_ = TimelineState::Idle;
    std::uint64_t raster_count_ = 0;
    bool async_ = false;
    TextRasterWorker* raster_worker_ = nullptr;
    std::shared_ptr<RasterJobSlot> job_;
    std::optional<std::uint64_t> pending_job_id_;
    std::optional<std::uint64_t> pending_revision_;
    std::uint64_t next_job_id_ = 1;
};

// The text of one timer layer now. Clock mode uses the local time zone.
std::string build_timer_text(const std::string& mode, bool running, std::int64_t reference_unix_ms,
                             bool allow_overtime, bool show_hours, bool show_seconds, bool show_deciseconds,
                             float duration_seconds, float elapsed_seconds, bool clock_24h, const std::string& prefix,
                             const std::string& suffix, std::int64_t now_unix_ms);

}  // namespace metal_engine
