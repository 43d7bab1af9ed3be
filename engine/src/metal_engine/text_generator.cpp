#include "metal_engine/text_generator.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/logging.hpp"
#include "compositor/timer.hpp"
#include "platform/text/text.hpp"

namespace metal_engine {
namespace {

float seconds_between(TextGenerator::Clock::time_point from, TextGenerator::Clock::time_point to) {
    return std::chrono::duration<float>(to - from).count();
}

// Number of bytes of the first `count` UTF-8 scalar values.
std::size_t utf8_prefix_bytes(const std::string& text, std::size_t count) {
    std::size_t bytes = 0;
    std::size_t seen = 0;
    while (bytes < text.size() && seen < count) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++seen;
    }
    return std::min(bytes, text.size());
}

std::size_t utf8_length(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

FontWeight parse_font_weight(std::string_view k) {
    if (k == "thin") return FontWeight::Thin;
    if (k == "light") return FontWeight::Light;
    if (k == "medium") return FontWeight::Medium;
    if (k == "semibold") return FontWeight::Semibold;
    if (k == "bold") return FontWeight::Bold;
    if (k == "heavy") return FontWeight::Heavy;
    if (k == "black") return FontWeight::Black;
    return FontWeight::Regular;
}

TextAlignment parse_text_alignment(std::string_view k) {
    if (k == "left") return TextAlignment::Left;
    if (k == "right") return TextAlignment::Right;
    if (k == "justified") return TextAlignment::Justified;
    return TextAlignment::Center;
}

VerticalAlignment parse_vertical_alignment(std::string_view k) {
    if (k == "top") return VerticalAlignment::Top;
    if (k == "bottom") return VerticalAlignment::Bottom;
    return VerticalAlignment::Center;
}

TimelineLoopMode parse_timeline_loop_mode(std::string_view k) {
    if (k == "once") return TimelineLoopMode::Once;
    if (k == "loop") return TimelineLoopMode::Loop;
    return TimelineLoopMode::Manual;
}

float TextTimeline::total_duration() const {
    if (hold == 0.0f) return 0.0f;
    return pre_fade + fade_in + hold + fade_out;
}

TextConfig text_config_from_layer(const sources::Text& text) {
    TextConfig config;
    config.text = text.text;
    config.font_family = text.font_family;
    config.font_size = text.font_size;
    config.font_weight = parse_font_weight(text.font_weight);
    config.text_color = text.text_color;
    config.background_color = text.background_color;
    config.alignment = parse_text_alignment(text.alignment);
    config.vertical_alignment = parse_vertical_alignment(text.vertical_alignment);
    config.line_spacing = text.line_spacing;
    config.padding = text.padding;
    config.timeline = {text.timeline_enabled, text.timeline_pre_fade, text.timeline_fade_in, text.timeline_hold,
                       text.timeline_fade_out, parse_timeline_loop_mode(text.timeline_loop_mode),
                       text.timeline_trigger_on_take};
    return config;
}

float sanitize_positive(float value, float fallback, float min, float max) {
    return std::clamp(std::isfinite(value) ? value : fallback, min, max);
}

float sanitize_non_negative(float value, float fallback, float max) {
    return std::clamp(std::isfinite(value) ? value : fallback, 0.0f, max);
}

float sanitize_color_component(float value, float fallback) {
    return std::clamp(std::isfinite(value) ? value : fallback, 0.0f, 1.0f);
}

TextGenerator::TextGenerator(std::shared_ptr<MetalDevice> device, std::uint32_t width, std::uint32_t height,
                             TextConfig config, Clock::time_point now)
    : device_(std::move(device)),
      config_(std::move(config)),
      created_at_(now),
      timeline_started_at_(now),
      width_(width),
      height_(height),
      timeline_state_(TimelineState::Running) {}

void TextGenerator::resize(std::uint32_t width, std::uint32_t height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    mark_dirty();
    texture_.reset();
    rastered_snapshot_.reset();
}

void TextGenerator::update_config(TextConfig config) {
    if (config == config_) return;
    config_ = std::move(config);
    mark_dirty();
}

void TextGenerator::mark_dirty() {
    dirty_ = true;
    ++revision_;
}

void TextGenerator::restart_timeline_on_take(Clock::time_point now) {
    if (!config_.timeline.trigger_on_take) return;
    timeline_state_ = TimelineState::Running;
    timeline_started_at_ = now;
    timeline_elapsed_ = 0.0f;
}

float TextGenerator::calculate_timeline_alpha(Clock::time_point now) {
    const auto& timeline = config_.timeline;
    if (!timeline.enabled) return 1.0f;
    if (timeline_state_ == TimelineState::Running && timeline_started_at_) {
        timeline_elapsed_ = seconds_between(*timeline_started_at_, now);
        const float total = timeline.total_duration();
        if (total > 0.0f && timeline_elapsed_ >= total) {
            switch (timeline.loop_mode) {
                case TimelineLoopMode::Once: timeline_state_ = TimelineState::Finished; return 0.0f;
                case TimelineLoopMode::Loop:
                    timeline_elapsed_ = 0.0f;
                    timeline_started_at_ = now;
                    break;
                case TimelineLoopMode::Manual: timeline_elapsed_ = total; break;
            }
        }
    }
    if (timeline_state_ == TimelineState::Idle) return 0.0f;
    const float t = timeline_elapsed_;
    if (t < timeline.pre_fade) return 0.0f;
    const float u = t - timeline.pre_fade;
    if (u < timeline.fade_in) return std::clamp(u / timeline.fade_in, 0.0f, 1.0f);
    if (timeline.hold == 0.0f) return 1.0f;
    if (u < timeline.fade_in + timeline.hold) return 1.0f;
    return std::clamp(1.0f - (u - (timeline.fade_in + timeline.hold)) / timeline.fade_out, 0.0f, 1.0f);
}

float TextGenerator::animation_progress(Clock::time_point now) const {
    if (config_.animation.kind == TextAnimation::None) return 1.0f;
    const float duration = config_.animation.values[0];
    if (!std::isfinite(duration) || duration <= 0.0f) return 1.0f;
    const float progress = (seconds_between(created_at_, now) - config_.animation_delay) / duration;
    if (!std::isfinite(progress)) return 1.0f;
    return std::clamp(progress, 0.0f, 1.0f);
}

RenderSnapshot TextGenerator::build_render_snapshot(Clock::time_point now) {
    const float alpha = calculate_timeline_alpha(now);
    const float progress = animation_progress(now);
    float opacity = 1.0f;
    if (config_.timeline.enabled) {
        opacity = alpha;
    } else if (config_.animation.kind == TextAnimation::FadeIn) {
        opacity = progress;
    } else if (config_.animation.kind == TextAnimation::FadeOut) {
        opacity = 1.0f - progress;
    }
    RenderSnapshot snapshot;
    snapshot.text = config_.text;
    if (config_.animation.kind == TextAnimation::Typewriter) {
        const auto shown = static_cast<std::size_t>(std::floor(static_cast<double>(utf8_length(config_.text)) * progress));
        snapshot.text.resize(utf8_prefix_bytes(config_.text, shown));
    }
    snapshot.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    snapshot.timeline_alpha =
        !config_.timeline.enabled || !std::isfinite(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f);
    return snapshot;
}

std::optional<platform::gpu::TexturePtr> TextGenerator::texture(Clock::time_point now) {
    if (!async_) {
        job_.reset();
        pending_job_id_.reset();
        pending_revision_.reset();
    }
    collect_raster_result();
    RenderSnapshot snapshot = build_render_snapshot(now);
    if (dirty_ || !rastered_snapshot_ || snapshot != *rastered_snapshot_) {
        if (async_) {
            // One job per generator at a time; changes made meanwhile are
            // drawn by the job that follows it.
            if (job_ == nullptr) {
                if (submit(snapshot)) {
                    rastered_snapshot_ = std::move(snapshot);
                } else {
                    render_text_sync(snapshot);
                    rastered_snapshot_ = std::move(snapshot);
                    dirty_ = false;
                }
            }
        } else {
            render_text_sync(snapshot);
            rastered_snapshot_ = std::move(snapshot);
            dirty_ = false;
        }
    }
    return texture_;
}

RasterRequest TextGenerator::build_request(const RenderSnapshot& snapshot, std::uint64_t job_id) {
    RasterRequest raster;
    raster.job_id = job_id;
    raster.revision = revision_;
    auto& request = raster.paragraph;
    request.text = snapshot.text;
    std::replace(request.text.begin(), request.text.end(), '\0', ' ');
    request.font_family = config_.font_family;
    std::replace(request.font_family.begin(), request.font_family.end(), '\0', ' ');
    if (!platform::text::font_family_exists(request.font_family)) {
        common::log_warn("Font '" + request.font_family + "' not found, using system font");
    }
    request.font_size_px = sanitize_positive(config_.font_size, 72.0f, 1.0f, 4096.0f);
    const float opacity = sanitize_color_component(snapshot.opacity, 1.0f);
    const float timeline_alpha = sanitize_color_component(snapshot.timeline_alpha, 1.0f);
    const Rgba text_default{1, 1, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        request.text_color[i] = sanitize_color_component(config_.text_color[i], text_default[i]);
        request.background_color[i] = sanitize_color_component(config_.background_color[i], 0.0f);
    }
    request.text_color[3] *= opacity;
    request.background_color[3] *= timeline_alpha;
    request.alignment = static_cast<platform::text::Alignment>(config_.alignment);
    request.vertical_alignment = static_cast<platform::text::VerticalAlignment>(config_.vertical_alignment);
    request.line_spacing = sanitize_positive(config_.line_spacing, 1.0f, 0.1f, 8.0f);
    request.padding_px = sanitize_non_negative(config_.padding, 0.0f, 10000.0f);
    request.width_px = std::max<std::uint32_t>(width_, 1);
    request.height_px = std::max<std::uint32_t>(height_, 1);
    return raster;
}

void TextGenerator::render_text_sync(const RenderSnapshot& snapshot) {
    ++raster_count_;
    if (auto result = rasterize_request(build_request(snapshot, 0))) {
        upload(result->pixels, result->width, result->height);
    }
}

bool TextGenerator::submit(const RenderSnapshot& snapshot) {
    const std::uint64_t job_id = next_job_id_++;
    if (raster_worker_ == nullptr) return false;
    auto slot = raster_worker_->submit(build_request(snapshot, job_id));
    if (slot == nullptr) return false;
    ++raster_count_;
    job_ = std::move(slot);
    pending_job_id_ = job_id;
    pending_revision_ = revision_;
    return true;
}

void TextGenerator::collect_raster_result() {
    if (job_ == nullptr) return;
    RasterJobSlot::State state = RasterJobSlot::State::pending;
    auto result = job_->take(state);
    if (state == RasterJobSlot::State::pending) return;
    job_.reset();
    const auto pending_job = std::exchange(pending_job_id_, std::nullopt);
    pending_revision_.reset();
    if (!result) {
        dirty_ = true;  // lost: submitted again on the next call
        return;
    }
    if (pending_job && *pending_job != result->job_id) {
        dirty_ = true;
        return;
    }
    // A result of an older size is not uploaded; its older revision asks for another job.
    if (result->width == std::max<std::uint32_t>(width_, 1) && result->height == std::max<std::uint32_t>(height_, 1)) {
        upload(result->pixels, result->width, result->height);
    }
    dirty_ = result->revision != revision_;
}

void TextGenerator::upload(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height) {
    if (!texture_ || (*texture_)->width() != width || (*texture_)->height() != height) {
        auto created = platform::gpu::Texture::create(device_->device(), width, height, platform::gpu::PixelFormat::rgba8);
        if (!created) {
            common::log_error("Text generator: " + created.error());
            return;
        }
        texture_ = std::move(*created);
    }
    (*texture_)->upload(pixels);
}

std::string build_timer_text(const std::string& mode, bool running, std::int64_t reference_unix_ms,
                             bool allow_overtime, bool show_hours, bool show_seconds, bool show_deciseconds,
                             float duration_seconds, float elapsed_seconds, bool clock_24h, const std::string& prefix,
                             const std::string& suffix, std::int64_t now_unix_ms) {
    sources::Timer timer;
    timer.mode = mode;
    timer.running = running;
    timer.reference_unix_ms = reference_unix_ms;
    timer.allow_overtime = allow_overtime;
    timer.show_hours = show_hours;
    timer.show_seconds = show_seconds;
    timer.show_deciseconds = show_deciseconds;
    timer.duration_seconds = duration_seconds;
    timer.elapsed_seconds = elapsed_seconds;
    timer.clock_24h = clock_24h;
    timer.prefix = prefix;
    timer.suffix = suffix;
    return compositor::timer_display_text(timer, now_unix_ms, compositor::local_time_of(now_unix_ms));
}

}  // namespace metal_engine
