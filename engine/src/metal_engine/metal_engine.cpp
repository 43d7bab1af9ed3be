#include "metal_engine/metal_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/logging.hpp"
#include "metal_engine/encoder_size.hpp"
#include "metal_engine/prepass.hpp"
#include "metal_engine/render_caches.hpp"
#include "metal_engine/render_state.hpp"
#include "metal_engine/text_generator_store.hpp"
#include "metal_engine/video_cadence.hpp"
#include "metal_engine/window/metal_window.hpp"
#include "platform/image/image.hpp"
#include "platform/window/window_system.hpp"

namespace metal_engine {

namespace {

// Textures the engine makes itself; a size the GPU cannot hold fails here.
common::Result<platform::gpu::TexturePtr> make_bgra_texture(MetalDevice& device, std::uint32_t width, std::uint32_t height) {
    return platform::gpu::Texture::create(device.device(), width, height, platform::gpu::PixelFormat::bgra8);
}

std::string aspect_text(std::uint32_t width, std::uint32_t height) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(static_cast<float>(width) / static_cast<float>(height)));
    return text;
}

}  // namespace

common::Result<std::unique_ptr<MetalEngine>> MetalEngine::create(std::uint32_t width, std::uint32_t height,
                                                                 std::chrono::steady_clock::time_point created_at,
                                                                 const RendererSwitches& switches,
                                                                 void* native_display, LiveInputBackends backends) {
    std::unique_ptr<MetalEngine> engine(new MetalEngine(created_at));
    RenderState& state = *engine->state_;
    state.video_display_fps_hint = switches.video_display_fps_hint;
    state.text_raster_async = switches.text_raster_async;
    state.window_preferences_file = switches.window_preferences_file;
    // Output windows draw through surfaces on the context's own display, so
    // the device opens on the window system's display when there is one.
    if (native_display == nullptr) native_display = state.window_system.native_display();
    auto device = MetalDevice::create(native_display, switches.compositor.metal_engine_max_inflight);
    if (!device && native_display != nullptr) {
        common::log_warn("[MetalEngine] GPU on the display server failed (" + device.error() +
                         "); rendering without output windows");
        device = MetalDevice::create(nullptr, switches.compositor.metal_engine_max_inflight);
    }
    if (!device) return common::fail(device.error());
    state.device = std::move(*device);
    auto renderer = MetalRenderer::create(state.device, width, height);
    if (!renderer) return common::fail(renderer.error());
    state.renderer = std::move(*renderer);
    for (auto* slot : {&state.pgm_compositor, &state.pvw_compositor, &state.mix_compositor}) {
        auto compositor = MetalCompositor::create(state.device, width, height, switches.compositor);
        if (!compositor) return common::fail(compositor.error());
        *slot = std::move(*compositor);
    }
    state.mix_compositor->set_shared_surface_enabled(false);
    const auto [encoder_width, encoder_height] = calculate_encoder_size(width, height);
    auto preview = make_bgra_texture(*state.device, encoder_width, encoder_height);
    if (!preview) return common::fail(preview.error());
    state.preview_texture = std::move(*preview);
    state.encoder_width = encoder_width;
    state.encoder_height = encoder_height;
    auto shader_target = make_bgra_texture(*state.device, width, height);
    if (!shader_target) return common::fail(shader_target.error());
    state.shader_target_texture = std::move(*shader_target);
    state.layer_upscaler = std::make_unique<LayerUpscaler>();
    state.aux_layer_upscaler = std::make_unique<LayerUpscaler>();
    // Asked once at start; the answer is not used (no platform scaler here).
    (void)MetalFXUpscaler::is_available();
    auto blender = FrameBlender::create(state.device);
    if (!blender) return common::fail("Failed to create frame blender: " + blender.error());
    state.frame_blender = std::move(*blender);
    state.composition_width = width;
    state.composition_height = height;
    state.capture_backend = backends.capture ? std::move(backends.capture) : unavailable_capture_backend();
    state.pdf_pages = backends.pdf ? std::move(backends.pdf) : unavailable_pdf_pages();
    state.max_image_side_px = state.device->device().max_texture_side();
    auto workers = ImageDecodeWorkers::start(
        switches.image_decode_workers,
        [max_side = state.max_image_side_px, pdf = state.pdf_pages, buffers = state.pixel_buffers](
            const std::string& media_id, const std::string& file_path) {
            // A kept buffer fits when the header's size is known; a wrong
            // guess only costs a fresh allocation.
            std::vector<std::uint8_t> storage;
            if (auto size = platform::image::read_image_size(file_path)) {
                storage = buffers->take(static_cast<std::size_t>(size->width_px) * size->height_px * 4);
            }
            return decode_image_to_bgra(media_id, file_path, max_side, *pdf, std::move(storage));
        });
    if (!workers) return common::fail(workers.error());
    state.image_workers = std::move(*workers);
    return engine;
}

RenderState::RenderState(std::chrono::steady_clock::time_point created_at)
    : start_instant(created_at), last_gc(created_at) {}

// Here, where the output window type is complete.
RenderState::~RenderState() = default;

MetalEngine::MetalEngine(std::chrono::steady_clock::time_point created_at)
    : state_(std::make_unique<RenderState>(created_at)) {}

MetalEngine::~MetalEngine() {
    // Windows first: their surfaces and timers go before the GPU context.
    state_->windows.clear();
}

RenderState& render_state(MetalEngine& engine) {
    return *engine.state_;
}

const RenderState& render_state(const MetalEngine& engine) {
    return *engine.state_;
}

common::Result<void> MetalEngine::resize(std::uint32_t width, std::uint32_t height) {
    return resize_impl(width, height, true);
}

common::Result<void> MetalEngine::resize_offscreen(std::uint32_t width, std::uint32_t height) {
    return resize_impl(width, height, false);
}

common::Result<void> MetalEngine::resize_impl(std::uint32_t width, std::uint32_t height, bool main) {
    RenderState& state = *state_;
    const std::uint32_t old_width = state.composition_width;
    const std::uint32_t old_height = state.composition_height;
    if (width == old_width && height == old_height) return {};
    const std::string new_size = std::to_string(width) + "x" + std::to_string(height);
    // Refused before anything changes, so the engine keeps drawing at the
    // old size rather than with half its targets resized.
    const auto [encoder_width_new, encoder_height_new] = calculate_encoder_size(width, height);
    if (width == 0 || height == 0 || encoder_width_new == 0) {
        common::log_warn("[MetalEngine] ⚠ Composition size " + new_size + " refused; keeping " +
                         std::to_string(old_width) + "x" + std::to_string(old_height));
        return common::fail("Failed to resize composition: size " + new_size + " is empty");
    }
    const std::pair key{width, height};
    // The new shader target doubles as the check that the GPU can hold the
    // size; a cached offscreen size was checked when it was first made.
    platform::gpu::TexturePtr new_shader_target;
    if (main || !state.offscreen_shader_targets.contains(key)) {
        auto made = make_bgra_texture(*state.device, width, height);
        if (!made) {
            common::log_warn("[MetalEngine] ⚠ Composition size " + new_size + " refused: " + made.error());
            return common::fail("Failed to resize composition: " + made.error());
        }
        new_shader_target = std::move(*made);
    }
    const std::string change = std::to_string(old_width) + "x" + std::to_string(old_height) + " to " + new_size;
    if (main) {
        common::log_info("[MetalEngine] Resizing composition from " + change);
    } else {
        common::log_debug("[MetalEngine] Resizing offscreen composition from " + change);
    }
    state.composition_width = width;
    state.composition_height = height;
    // The last render's picture has the old size: nothing stands for the
    // composite until the next render.
    state.output_texture.reset();
    for (auto* compositor : {state.pgm_compositor.get(), state.pvw_compositor.get(), state.mix_compositor.get()}) {
        auto done = main ? compositor->resize(width, height) : compositor->resize_offscreen(width, height);
        if (!done) common::log_warn("[MetalEngine] ⚠ Compositor resize failed: " + done.error());
    }

    if (main) {
        state.shader_target_texture = std::move(new_shader_target);
    } else if (auto cached = state.offscreen_shader_targets.find(key); cached != state.offscreen_shader_targets.end()) {
        state.shader_target_texture = cached->second;
    } else {
        state.shader_target_texture = std::move(new_shader_target);
        state.offscreen_shader_targets[key] = state.shader_target_texture;
        if (state.offscreen_shader_targets.size() > 4) {
            std::erase_if(state.offscreen_shader_targets, [&](const auto& entry) { return entry.first != key; });
        }
    }

    if (main) {
        for (auto& [key_text, generator] : state.text_generators) generator.invalidate();
        common::log_info("[MetalEngine] Invalidated " + std::to_string(state.text_generators.size()) +
                         " text generators after resize");
        for (auto& window : state.windows) window->resize(width, height);
    } else {
        common::log_debug("[MetalEngine] Reusing text generators across offscreen resize (count=" +
                          std::to_string(state.text_generators.size()) + ")");
    }

    const std::string preview_line = std::to_string(encoder_width_new) + "x" + std::to_string(encoder_height_new) +
                                     " (aspect ratio: " + aspect_text(width, height) + ")";
    if (main) {
        common::log_info("[MetalEngine] Preview texture resized to " + preview_line);
    } else {
        common::log_debug("[MetalEngine] Offscreen preview texture resized to " + preview_line);
    }
    if (!main) {
        if (auto cached = state.offscreen_preview_textures.find(key);
            cached != state.offscreen_preview_textures.end()) {
            state.preview_texture = cached->second.texture;
            state.encoder_width = cached->second.encoder_width;
            state.encoder_height = cached->second.encoder_height;
            return {};
        }
    }
    auto preview = make_bgra_texture(*state.device, encoder_width_new, encoder_height_new);
    if (!preview) {
        common::log_warn("[MetalEngine] ⚠ Preview texture kept at its old size: " + preview.error());
        return {};
    }
    state.preview_texture = std::move(*preview);
    state.encoder_width = encoder_width_new;
    state.encoder_height = encoder_height_new;
    if (!main) {
        state.offscreen_preview_textures[key] = {state.preview_texture, state.encoder_width, state.encoder_height};
        if (state.offscreen_preview_textures.size() > 4) {
            std::erase_if(state.offscreen_preview_textures, [&](const auto& entry) { return entry.first != key; });
        }
    }
    return {};
}

void MetalEngine::set_layers_dual(std::vector<Layer> pgm, std::vector<Layer> pvw) {
    state_->pgm_layers = std::move(pgm);
    state_->pvw_layers = std::move(pvw);
}

void MetalEngine::set_render_scope(std::string scope) {
    state_->render_scope = scope.empty() ? "main" : std::move(scope);
}

common::Result<void> MetalEngine::render_frame(std::chrono::steady_clock::time_point frame_time,
                                               std::int64_t wall_clock_unix_ms) {
    return render_frame_with_video_pull(true, frame_time, wall_clock_unix_ms);
}

void MetalEngine::set_transition_blend(float value) {
    state_->transition_blend = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void MetalEngine::set_transition_duration_secs(float seconds) {
    state_->transition_duration_secs = std::max(seconds, 0.0f);
}

void MetalEngine::set_bus_transition_style(BusTransitionStyle style) {
    state_->bus_transition_style = style;
}

platform::gpu::TexturePtr MetalEngine::get_composite_texture() const {
    const RenderState& state = *state_;
    if (state.output_texture) return state.output_texture;
    if (state.transition_blend > 0.0f && state.transition_blend < 1.0f) {
        return state.mix_compositor->composite_texture();
    }
    if (state.transition_blend >= 1.0f) return state.pvw_compositor->composite_texture();
    return state.pgm_compositor->composite_texture();
}

void MetalEngine::restart_text_timelines_on_take(std::string_view scope,
                                                 const std::vector<std::string>& incoming_layer_ids,
                                                 std::chrono::steady_clock::time_point now) {
    // Generator keys are "text:{scope}:{bus}:{layer id}". The preview's one
    // draws the layer during the transition, the programme's one after it.
    for (const std::string& layer_id : incoming_layer_ids) {
        for (const char* bus : {"pvw", "pgm"}) {
            std::string key = "text:";
            key.append(scope).append(":").append(bus).append(":").append(layer_id);
            if (auto it = state_->text_generators.find(key); it != state_->text_generators.end()) {
                it->second.restart_timeline_on_take(now);
            }
        }
    }
}

void MetalEngine::insert_image(const std::string& media_id, platform::gpu::TexturePtr texture) {
    LoadedImage image{texture, texture ? texture->width() : 0, texture ? texture->height() : 0};
    state_->images[media_id] = std::move(image);
}

const std::string& MetalEngine::scope() const {
    return state_->render_scope;
}

std::chrono::steady_clock::time_point MetalEngine::start_instant() const {
    return state_->start_instant;
}

std::pair<std::uint32_t, std::uint32_t> MetalEngine::composition_size() const {
    return {state_->composition_width, state_->composition_height};
}

void MetalEngine::set_screen_source_textures(
    const std::unordered_map<std::string, platform::gpu::TexturePtr>& textures) {
    state_->screen_source_textures = textures;
}

void MetalEngine::set_screen_source_texture(const std::string& key, platform::gpu::TexturePtr texture) {
    state_->screen_source_textures.insert_or_assign(key, std::move(texture));
}

bool MetalEngine::shows_screen_sources() const {
    const auto shows_screen_source = [](const Layer& layer) {
        return std::holds_alternative<sources::Screen>(layer.source);
    };
    return std::ranges::any_of(state_->pgm_layers, shows_screen_source) ||
           std::ranges::any_of(state_->pvw_layers, shows_screen_source);
}

void MetalEngine::set_abandon_check(const std::function<bool()>& check) {
    for (MetalCompositor* compositor :
         {state_->pgm_compositor.get(), state_->pvw_compositor.get(), state_->mix_compositor.get()}) {
        if (compositor != nullptr) compositor->set_abandon_check(check);
    }
}

void MetalEngine::set_skip_frames_when_gpu_behind(bool skip) {
    for (MetalCompositor* compositor :
         {state_->pgm_compositor.get(), state_->pvw_compositor.get(), state_->mix_compositor.get()}) {
        if (compositor != nullptr) compositor->set_skip_when_gpu_behind(skip);
    }
}

std::uint64_t MetalEngine::frames_skipped() const {
    std::uint64_t skipped = 0;
    for (const MetalCompositor* compositor :
         {state_->pgm_compositor.get(), state_->pvw_compositor.get(), state_->mix_compositor.get()}) {
        if (compositor != nullptr) skipped += compositor->frames_skipped();
    }
    return skipped;
}

platform::gpu::TexturePtr MetalEngine::pgm_bus_texture() const {
    return state_->pgm_compositor ? state_->pgm_compositor->composite_texture() : nullptr;
}

platform::gpu::TexturePtr MetalEngine::pvw_bus_texture() const {
    return state_->pvw_compositor ? state_->pvw_compositor->composite_texture() : nullptr;
}

SharedSurfaceIds MetalEngine::shared_surface_ids() const {
    SharedSurfaceIds ids;
    if (state_->pgm_compositor) ids.pgm = state_->pgm_compositor->get_iosurface_id();
    if (state_->pvw_compositor) ids.pvw = state_->pvw_compositor->get_iosurface_id();
    return ids;
}

bool MetalEngine::transition_mix_active() const {
    return state_->transition_mix_active;
}

void MetalEngine::set_video_texture_provider(std::shared_ptr<VideoTextureProvider> provider) {
    state_->video_provider = std::move(provider);
}

void MetalEngine::load_video(const std::string& video_id, std::shared_ptr<RenderVideoSource> video) {
    // Loaded again before its owner heard of the collection: this clip stays.
    std::erase(state_->collected_video_ids, video_id);
    state_->videos.insert_or_assign(video_id, std::move(video));
}

std::vector<std::string> MetalEngine::take_collected_video_ids() {
    return std::exchange(state_->collected_video_ids, {});
}

void MetalEngine::unload_video(const std::string& video_id) {
    state_->videos.erase(video_id);
    state_->pending_video_restarts.erase(video_id);
    metal_engine::invalidate_media_frame_cache(*state_, video_id);
}

void MetalEngine::arm_pending_video_restart(const std::string& video_id, bool manual_start, bool manual_reveal,
                                            double target_time, std::chrono::steady_clock::time_point now) {
    metal_engine::arm_pending_video_restart(*state_, video_id, manual_start, manual_reveal, target_time, now);
}

std::optional<PendingVideoRestart> MetalEngine::pending_video_restart(const std::string& video_id) const {
    const auto found = state_->pending_video_restarts.find(video_id);
    if (found == state_->pending_video_restarts.end()) return std::nullopt;
    return found->second;
}

void MetalEngine::store_pending_video_restart(const std::string& video_id, const PendingVideoRestart& restart) {
    state_->pending_video_restarts.insert_or_assign(video_id, restart);
}

void MetalEngine::remove_pending_video_restart(const std::string& video_id) {
    state_->pending_video_restarts.erase(video_id);
}

bool MetalEngine::has_cached_video_frame(const std::string& video_id) const {
    return state_->current_frames.contains(video_id);
}

void MetalEngine::invalidate_media_frame_cache(const std::string& media_id) {
    metal_engine::invalidate_media_frame_cache(*state_, media_id);
}

void MetalEngine::invalidate_media_timing_cache_keep_current(const std::string& media_id,
                                                             std::chrono::steady_clock::time_point now) {
    metal_engine::invalidate_media_timing_cache_keep_current(*state_, media_id, now);
}

std::vector<VideoPlaybackMetrics> MetalEngine::collect_video_playback_metrics(double composition_fps_hint,
                                                                              std::uint64_t sampled_at_unix_ms) const {
    return metal_engine::collect_video_playback_metrics(*state_, composition_fps_hint, sampled_at_unix_ms);
}

std::shared_ptr<RenderVideoSource> MetalEngine::loaded_video(std::string_view video_id) const {
    const auto found = state_->videos.find(std::string(video_id));
    return found == state_->videos.end() ? nullptr : found->second;
}

MetalDevice& MetalEngine::metal_device() {
    return *state_->device;
}

const std::shared_ptr<MetalDevice>& MetalEngine::shared_device() const {
    return state_->device;
}

platform::window_system::WindowSystem& MetalEngine::window_system() {
    return state_->window_system;
}

std::pair<std::uint32_t, std::uint32_t> text_render_target_size_for_layer(std::uint32_t width, std::uint32_t height,
                                                                          float scale_x, float scale_y) {
    const auto [cap_w, cap_h] = text_render_target_size(width, height);
    const float sx = std::max(std::abs(scale_x), 0.01f);
    const float sy = std::max(std::abs(scale_y), 0.01f);
    const auto w = static_cast<std::uint32_t>(std::lround(static_cast<double>(width) * sx));
    const auto h = static_cast<std::uint32_t>(std::lround(static_cast<double>(height) * sy));
    return {std::min(std::max<std::uint32_t>(w, 64), cap_w), std::min(std::max<std::uint32_t>(h, 64), cap_h)};
}

std::uint64_t compositor_strobe_phase_key(std::string_view scope, std::string_view bus, std::string_view layer_id) {
    // FNV-1a over the three strings with a separator, stable across runs.
    std::uint64_t hash = 1469598103934665603ULL;
    auto feed = [&](std::string_view part) {
        for (unsigned char c : part) {
            hash = (hash ^ c) * 1099511628211ULL;
        }
        hash = (hash ^ 0xFFu) * 1099511628211ULL;
    };
    feed(scope);
    feed(bus);
    feed(layer_id);
    return hash == 0 ? 1 : hash;
}

FlipMode effective_flip_for_layer(const Layer& layer) {
    const bool adds_vertical = std::holds_alternative<sources::Syphon>(layer.source) ||
                               std::holds_alternative<sources::OvfxGenerator>(layer.source);
    if (!adds_vertical) return layer.flip;
    switch (layer.flip) {
        case FlipMode::Off: return FlipMode::Vertical;
        case FlipMode::Horizontal: return FlipMode::Both;
        default: return layer.flip;
    }
}

}  // namespace metal_engine
