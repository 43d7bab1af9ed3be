#include "metal_engine/metal_compositor.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "common/logging.hpp"
#include "metal_engine/compositor_settings.hpp"
#include "metal_engine/layer_shader_key.hpp"
#include "metal_engine/surface_output.hpp"

namespace metal_engine {
namespace {

enum Member {
    kTransform, kTransform2, kParams, kBlendParams, kColorA, kColorB, kHsbParam, kHsbParam2, kBlackKey,
    kChromaKey1, kChromaKey2, kMirror, kSlide2d, kBlurParams, kStrobeParams, kStrobeColor, kBorderParams1,
    kBorderParams2, kBorderColor, kShadowParams, kShadowParams2, kShadowColor, kFitParams, kCrop, kFlip,
    kColorMeta, kExpand, kMaskSourceParams, kMaskColorA, kMaskColorB, kMaskTransform, kMaskTransform2,
    kShapeParams, kShapeParams2, kShapeParams3,
};

float on(bool value) { return value ? 1.0f : 0.0f; }

bool texture_is_empty(const platform::gpu::TexturePtr& texture) {
    return !texture || texture->width() == 0 || texture->height() == 0;
}

// A crop that leaves no window of the picture shows nothing at all (it must
// not punch a hole into what lies below). Generators ignore the crop.
bool crop_is_empty(const CompositorLayer& layer) {
    const auto& crop = layer.crop;
    return static_cast<std::uint64_t>(crop.left) + crop.right >= layer.content_width ||
           static_cast<std::uint64_t>(crop.top) + crop.bottom >= layer.content_height;
}

// Zero-sized textures and empty crop windows are skipped without a draw.
bool skip_layer(const CompositorLayer& layer) {
    if (const auto* t = std::get_if<content::Texture>(&layer.content)) {
        return texture_is_empty(t->texture) || crop_is_empty(layer);
    }
    if (const auto* t = std::get_if<content::CopiedTexture>(&layer.content)) {
        return texture_is_empty(t->texture) || crop_is_empty(layer);
    }
    if (const auto* p = std::get_if<content::VideoNv12>(&layer.content)) {
        return texture_is_empty(p->luma) || texture_is_empty(p->chroma) || crop_is_empty(layer);
    }
    if (const auto* p = std::get_if<content::DisplayLinkNv12>(&layer.content)) {
        return texture_is_empty(p->luma) || texture_is_empty(p->chroma) || crop_is_empty(layer);
    }
    return false;
}

// A bi-planar mask layer hands over its luma plane, a one-channel texture
// that samples as (Y, 0, 0, 1). Marked with the bi-planar source code, the
// shader reads Y as grey on every channel instead of as red.
constexpr float kBiplanarVideoSourceCode = 8.0f;
bool mask_texture_is_luma_plane(const platform::gpu::TexturePtr& texture) {
    return texture && (texture->format() == platform::gpu::PixelFormat::r8 || texture->format() == platform::gpu::PixelFormat::r16);
}

std::atomic<bool> backpressure_logged{false};

// Anisotropic filtering changes only what a minified texture samples, and a
// software GPU pays for it on every pixel, so it is asked for only where the
// layer shows the texture (inside its crop window) with fewer pixels than
// texels along either axis.
platform::gpu::SamplerKind source_sampler(const platform::gpu::Texture* texture, const CompositorLayer& layer,
                                          std::uint32_t width, std::uint32_t height) {
    if (texture == nullptr) return platform::gpu::SamplerKind::source;
    const double content_width = std::max<std::uint32_t>(layer.content_width, 1);
    const double content_height = std::max<std::uint32_t>(layer.content_height, 1);
    const double window_x = 1.0 - (static_cast<double>(layer.crop.left) + layer.crop.right) / content_width;
    const double window_y = 1.0 - (static_cast<double>(layer.crop.top) + layer.crop.bottom) / content_height;
    const bool minified_x = texture->width() * window_x > std::abs(layer.scale_x) * width;
    const bool minified_y = texture->height() * window_y > std::abs(layer.scale_y) * height;
    return minified_x || minified_y ? platform::gpu::SamplerKind::minified_source : platform::gpu::SamplerKind::source;
}

// True when the layer's quad reaches past every edge of the target and the
// shader writes each pixel it covers (it discards only for an empty crop
// window). Rotation is left to the copy; the quad may grow by its border.
bool covers_whole_target(const CompositorLayer& layer) {
    return layer.rotation == 0.0f && std::abs(layer.x) + 1.0f <= std::abs(layer.scale_x) &&
           std::abs(layer.y) + 1.0f <= std::abs(layer.scale_y) && !crop_is_empty(layer);
}

}  // namespace

LayerUniforms fill_layer_uniforms(const CompositorLayer& layer, std::uint32_t width, std::uint32_t height,
                                  float strobe_phase) {
    LayerUniforms block;
    auto& m = block.members;
    const auto fields = generator_fields(layer.content);
    const float source_width = static_cast<float>(std::max<std::uint32_t>(layer.content_width, 1));
    const float source_height = static_cast<float>(std::max<std::uint32_t>(layer.content_height, 1));

    m[kTransform] = {layer.x, layer.y, layer.scale_x, layer.scale_y};
    m[kTransform2] = {layer.rotation, 0, 0, 0};
    m[kParams] = {static_cast<float>(width), static_cast<float>(height), layer.opacity, fields.type};
    m[kColorA] = fields.color_a;
    m[kColorB] = fields.color_b;
    const auto& hsb = layer.hsb;
    m[kHsbParam] = {hsb.enabled ? hsb.hue : 0.0f, hsb.enabled ? hsb.saturation : 0.0f,
                    hsb.enabled ? hsb.brightness : 0.0f, fields.param1};
    m[kHsbParam2] = {hsb.enabled ? hsb.contrast : 0.0f, fields.param2, 0, 0};
    m[kBlackKey] = {on(layer.black_key.enabled), layer.black_key.strength, layer.black_key.contrast,
                    on(layer.black_key.invert)};
    const auto& chroma = layer.chroma_key;
    m[kChromaKey1] = {on(chroma.enabled), chroma.color[0], chroma.color[1], chroma.color[2]};
    m[kChromaKey2] = {chroma.tolerance, chroma.softness, chroma.spill, 0};
    if (layer.mirror.enabled) {
        m[kMirror] = {static_cast<float>(layer.mirror.mode), layer.mirror.offset_x, layer.mirror.offset_y, 0};
    }
    m[kSlide2d] = {on(layer.slide2d.enabled), layer.slide2d.offset_x, layer.slide2d.offset_y, 0};
    m[kBlurParams] = {on(layer.blur_on), layer.blur_on ? std::max(layer.blur_amount, 0.0f) : 0.0f, 0, 0};
    const auto& strobe = layer.strobe;
    if (strobe.enabled) {
        m[kStrobeParams] = {1.0f, std::max(strobe.speed, 0.0f), std::clamp(strobe.fade, 0.0f, 1.0f), strobe_phase};
        m[kStrobeColor] = strobe.color;
    } else {
        m[kStrobeParams] = {0, 0, 0, strobe_phase};
        m[kStrobeColor] = {1, 1, 1, 0};
    }
    const auto& border = layer.border;
    if (border.enabled) {
        m[kBorderParams1] = {0, 0, border.size, border.radius};
        m[kBorderParams2] = {border.feather, border.feather_opacity, 0, 0};
        m[kBorderColor] = border.color;
        m[kShadowParams] = {border.shadow_distance, border.shadow_angle, border.shadow_spread, border.shadow_strength};
        m[kShadowParams2] = {border.shadow_blur, border.shadow_opacity, 0, 0};
        m[kShadowColor] = border.shadow_color;
        const float layer_w = std::max(std::abs(layer.scale_x) * static_cast<float>(width), 1.0f);
        const float layer_h = std::max(std::abs(layer.scale_y) * static_cast<float>(height), 1.0f);
        const float edge = std::max(border.size, 0.0f) + std::max(border.feather, 0.0f);
        const float distance = std::max(border.shadow_distance, 0.0f);
        const float theta = border.shadow_angle * 3.14159265f / 180.0f;
        const float spread = std::max(border.shadow_spread, 0.0f) * std::min(layer_w, layer_h) * 0.5f;
        const float blur = std::max(border.shadow_blur, 0.0f);
        m[kExpand] = {
            std::clamp(1.0f + 2.0f * (edge + distance * std::abs(std::cos(theta)) + spread + blur) / layer_w, 1.0f, 8.0f),
            std::clamp(1.0f + 2.0f * (edge + distance * std::abs(std::sin(theta)) + spread + blur) / layer_h, 1.0f, 8.0f),
            0, 0};
    } else {
        m[kBorderParams2] = {0, 1, 0, 0};
        m[kBorderColor] = {1, 1, 1, 1};
        m[kShadowParams] = {0, 45, 0, 0};
        m[kShadowParams2] = {0, 1, 0, 0};
        m[kShadowColor] = {0, 0, 0, 0.5f};
        m[kExpand] = {1, 1, 0, 0};
    }
    m[kFitParams] = {layer.aspect_ratio, static_cast<float>(layer.fit_mode), 1.0f / source_width, 1.0f / source_height};
    m[kCrop] = {static_cast<float>(layer.crop.top) / source_height, static_cast<float>(layer.crop.bottom) / source_height,
                static_cast<float>(layer.crop.left) / source_width, static_cast<float>(layer.crop.right) / source_width};
    m[kFlip] = {static_cast<float>(layer.flip), 0, 0, 0};
    m[kColorMeta] = {static_cast<float>(layer.transfer), static_cast<float>(layer.primaries),
                     on(layer.yuv_full_range), static_cast<float>(layer.yuv_bit_depth)};
    bool has_mask = false;
    if (layer.blend_mode == BlendMode::CutFill) {
        const CutFillMaskSource mask_source = layer.mask_source.value_or(CutFillMaskSource{0.0f, {}, {}, 0.0f, 0.0f});
        const CutFillMaskTransform mask_transform =
            layer.mask_transform.value_or(CutFillMaskTransform{0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
        float mask_kind = mask_source.kind;
        if (mask_kind == 0.0f && mask_texture_is_luma_plane(layer.mask_texture)) mask_kind = kBiplanarVideoSourceCode;
        m[kMaskSourceParams] = {mask_kind, mask_source.param1, mask_source.param2, 0};
        m[kMaskColorA] = mask_source.color_a;
        m[kMaskColorB] = mask_source.color_b;
        m[kMaskTransform] = {mask_transform.x, mask_transform.y, mask_transform.scale_x, mask_transform.scale_y};
        m[kMaskTransform2] = {mask_transform.rotation, 0, 0, 0};
        has_mask = layer.mask_texture != nullptr || layer.mask_source.has_value();
    }
    m[kBlendParams] = {static_cast<float>(layer.blend_mode), on(has_mask), 0, 0};
    if (const auto* shape = std::get_if<content::Shape>(&layer.content)) {
        const auto& p = shape->params;
        m[kShapeParams] = {shape->kind, std::clamp(p[0], 0.0f, 0.45f), std::clamp(p[1], 0.0f, 0.5f),
                           static_cast<float>(std::clamp(static_cast<int>(p[2]), 3, 12))};
        m[kShapeParams2] = {std::clamp(p[4], 0.02f, 1.0f), std::clamp(p[5], 0.02f, 1.0f), std::clamp(p[6], -1.0f, 1.0f),
                            std::clamp(p[7], -1.0f, 1.0f)};
        m[kShapeParams3] = {std::clamp(p[8], -0.9f, 0.9f), std::clamp(p[9], -0.9f, 0.9f), std::clamp(p[10], 0.0f, 0.5f), 0};
    }
    return block;
}

common::Result<std::unique_ptr<MetalCompositor>> MetalCompositor::create(std::shared_ptr<MetalDevice> device,
                                                                          std::uint32_t width, std::uint32_t height,
                                                                          const CompositorSwitches& switches) {
    const platform::gpu::PixelFormat pixel_format = compositor_pixel_format(switches);
    LayerPipelineCache pipelines(compositor_shader_defines(pixel_format, switches));
    // The common programs are compiled now rather than on the first frame
    // that shows such a layer; the others are compiled on first use.
    for (const auto& key : common_layer_shader_keys(pixel_format == platform::gpu::PixelFormat::rgba16f)) {
        if (auto compiled = pipelines.pipeline(key); !compiled) return common::fail(compiled.error());
    }
    std::unique_ptr<MetalCompositor> compositor(
        new MetalCompositor(std::move(device), std::move(pipelines), pixel_format, switches.compositor_max_inflight));
    auto targets = compositor->make_targets(width, height);
    if (!targets) return common::fail(targets.error());
    compositor->composition_texture_ = std::move(targets->composition);
    compositor->scratch_texture_ = std::move(targets->scratch);
    compositor->width_ = width;
    compositor->height_ = height;
    compositor->make_shared_surface();
    return compositor;
}

MetalCompositor::MetalCompositor(std::shared_ptr<MetalDevice> device, LayerPipelineCache pipelines,
                                 platform::gpu::PixelFormat pixel_format, std::size_t max_inflight)
    : device_(std::move(device)),
      pipelines_(std::move(pipelines)),
      inflight_(max_inflight, device_->gpu_busy_time()),
      pixel_format_(pixel_format) {}

MetalCompositor::~MetalCompositor() = default;

common::Result<MetalCompositor::RenderTargets> MetalCompositor::make_targets(std::uint32_t width,
                                                                              std::uint32_t height) {
    auto composition = platform::gpu::Texture::create(device_->device(), width, height, pixel_format_);
    if (!composition) return common::fail(composition.error());
    auto scratch = platform::gpu::Texture::create(device_->device(), width, height, pixel_format_);
    if (!scratch) return common::fail(scratch.error());
    device_->device().clear(**composition, {0, 0, 0, 0});
    return RenderTargets{std::move(*composition), std::move(*scratch)};
}

void MetalCompositor::make_shared_surface() {
    output_.reset();
    if (!shared_surface_enabled_) return;
    auto created = SurfaceOutput::create(device_->surfaces(), width_, height_, pixel_format_);
    if (!created) {
        common::log_error("[IOSurface] ❌ Failed to create IOSurface! (" + created.error() + ")");
        return;
    }
    output_ = std::move(*created);
    common::log_info("[IOSurface] ✓ Created IOSurface: " + std::to_string(width_) + "x" + std::to_string(height_));
    common::log_info("[IOSurface] Surface ID: " + std::to_string(output_->id()));
}

void MetalCompositor::set_shared_surface_enabled(bool enabled) {
    if (enabled == shared_surface_enabled_) return;
    shared_surface_enabled_ = enabled;
    make_shared_surface();
}

std::optional<std::uint32_t> MetalCompositor::get_iosurface_id() const {
    if (!output_) return std::nullopt;
    return output_->id();
}

void MetalCompositor::flush_shared_surface() {
    if (output_) output_->flush();
}

common::Result<void> MetalCompositor::resize(std::uint32_t width, std::uint32_t height) {
    return resize_impl(width, height, true);
}

common::Result<void> MetalCompositor::resize_offscreen(std::uint32_t width, std::uint32_t height) {
    return resize_impl(width, height, false);
}

common::Result<void> MetalCompositor::resize_impl(std::uint32_t width, std::uint32_t height, bool main) {
    const std::string sizes = std::to_string(width_) + "x" + std::to_string(height_) + " to " +
                              std::to_string(width) + "x" + std::to_string(height);
    const std::string new_size = std::to_string(width) + "x" + std::to_string(height);
    if (main) {
        inflight_.drain_all();
        common::log_info("[Compositor] Resizing from " + sizes);
    } else {
        common::log_debug("[Compositor] Offscreen resize from " + sizes);
        if (auto cached = offscreen_targets_.find({width, height}); cached != offscreen_targets_.end()) {
            composition_texture_ = cached->second.composition;
            scratch_texture_ = cached->second.scratch;
            width_ = width;
            height_ = height;
            common::log_debug("[Compositor] ✓ Offscreen render-target reuse: " + new_size);
            return {};
        }
    }
    // Made before anything changes: a size the GPU cannot hold leaves the
    // compositor drawing at its old size instead of without targets.
    auto targets = make_targets(width, height);
    if (!targets) {
        common::log_warn("[Compositor] ⚠ Resize to " + new_size + " refused: " + targets.error());
        return common::fail(targets.error());
    }
    width_ = width;
    height_ = height;
    composition_texture_ = targets->composition;
    scratch_texture_ = targets->scratch;
    if (main) {
        make_shared_surface();
        common::log_info("[Compositor] ✓ Resize complete: " + new_size);
        return {};
    }
    offscreen_targets_[{width, height}] = std::move(*targets);
    if (offscreen_targets_.size() > 4) {
        inflight_.drain_all();
        std::erase_if(offscreen_targets_, [&](const auto& entry) {
            return entry.first != std::pair{width, height};
        });
    }
    common::log_debug("[Compositor] ✓ Offscreen resize complete: " + new_size);
    return {};
}

float MetalCompositor::strobe_phase_for_layer(std::uint64_t key, float speed_hz, float now_sec) {
    const float speed = std::max(speed_hz, 0.0f);
    auto [it, inserted] = strobe_phases_.try_emplace(key);
    auto& state = it->second;
    if (inserted) {
        const float start = speed > 0.0f ? now_sec * speed : 0.0f;
        state = {start - std::floor(start), now_sec, speed};
    }
    const float dt = std::max(now_sec - state.last_time_sec, 0.0f);
    if (dt > 0.0f) {
        float phase = state.phase + dt * state.speed_hz;
        phase -= std::floor(phase);
        if (phase < 0.0f) phase += 1.0f;
        state.phase = phase;
    }
    state.last_time_sec = now_sec;
    state.speed_hz = speed;
    return state.phase;
}

void MetalCompositor::offer_to_surface() {
    // Only a main-size frame reaches the surface; offscreen sizes leave it
    // holding the last main frame.
    if (output_ && output_->width() == width_ && output_->height() == height_) {
        output_->start_copy(composition_texture_, std::chrono::steady_clock::now());
    }
}

bool MetalCompositor::ready_for_frame(std::chrono::milliseconds wait) {
    if (!skip_when_gpu_behind_ || inflight_.make_room(wait)) return true;
    ++frames_skipped_;
    if (common::should_emit_throttled_log("compositor.gpu_behind", std::chrono::seconds(1))) {
        common::log_warn("[Compositor] ⚠ GPU still busy with earlier frames: frame skipped (" +
                         std::to_string(frames_skipped_) + " so far)");
    }
    return false;
}

common::Result<platform::gpu::TexturePtr> MetalCompositor::composite(std::span<const CompositorLayer> layers,
                                                           float effect_time_sec) {
    auto& gpu_device = device_->device();
    if (!ready_for_frame(kFrameGpuWait)) return composition_texture_;
    inflight_.throttle();
    if (layers.empty() && known_clear_.lock() == composition_texture_) {
        // Nothing to draw onto a target an earlier empty frame cleared gives
        // the GPU no work. A timer and fence for it would still wake every
        // thread of a software rasteriser, sixty times a second while idle.
        offer_to_surface();
        return composition_texture_;
    }
    auto timer = std::make_unique<platform::gpu::GpuTimer>();
    timer->begin();
    gpu_device.clear(*composition_texture_, {0, 0, 0, 0});
    if (!layers.empty()) {
        const float now = effect_time_sec;
        std::vector<float> phases(layers.size(), 0.0f);
        std::unordered_set<std::uint64_t> live;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const auto& layer = layers[i];
            if (layer.strobe_phase_key == 0) continue;
            live.insert(layer.strobe_phase_key);
            const float speed = layer.strobe.enabled ? std::max(layer.strobe.speed, 0.0f) : 0.0f;
            phases[i] = strobe_phase_for_layer(layer.strobe_phase_key, speed, now);
        }
        std::erase_if(strobe_phases_, [&](const auto& entry) { return !live.contains(entry.first); });

        for (std::size_t i = 0; i < layers.size(); ++i) {
            const auto& layer = layers[i];
            if (skip_layer(layer)) continue;
            if (abandon_check_ && abandon_check_()) break;
            const LayerShaderKey key = layer_shader_key(layer, pixel_format_ == platform::gpu::PixelFormat::rgba16f);
            const auto pipeline = pipelines_.pipeline(key);
            if (!pipeline) {
                if (common::should_emit_throttled_log("compositor.layer_program", std::chrono::seconds(1))) {
                    common::log_error("[Compositor] ❌ Layer skipped: " + pipeline.error());
                }
                continue;
            }
            const LayerUniforms block = fill_layer_uniforms(layer, width_, height_, phases[i]);
            std::array<platform::gpu::TextureBinding, 4> bindings{};
            const auto* source = content_texture(layer.content);
            bindings[0] = {source, source_sampler(source, layer, width_, height_)};
            const platform::gpu::Texture* chroma = nullptr;
            if (const auto* p = std::get_if<content::VideoNv12>(&layer.content)) {
                chroma = p->chroma.get();
            } else if (const auto* d = std::get_if<content::DisplayLinkNv12>(&layer.content)) {
                chroma = d->chroma.get();
            }
            if (chroma != nullptr) bindings[1] = {chroma, source_sampler(chroma, layer, width_, height_)};
            if (layer.blend_mode == BlendMode::CutFill) {
                bindings[3] = {layer.mask_texture.get(), platform::gpu::SamplerKind::plain};
            }
            platform::gpu::DrawCall call;
            call.pipeline = *pipeline;
            call.textures = bindings;
            call.uniforms = std::as_bytes(std::span(&block, 1));
            if (key.target_blends) {
                call.target = composition_texture_.get();
                call.blend = layer_target_blend(layer.blend_mode);
                gpu_device.draw(call);
                continue;
            }
            // The shader blends with the composition so far, so it draws into
            // the other target and the two swap roles afterwards; what the
            // layer leaves uncovered is copied over first.
            bindings[2] = {composition_texture_.get(), platform::gpu::SamplerKind::plain};
            if (!covers_whole_target(layer)) gpu_device.copy_texture(*composition_texture_, *scratch_texture_);
            call.target = scratch_texture_.get();
            gpu_device.draw(call);
            std::swap(composition_texture_, scratch_texture_);
        }
    }
    // Only this compositor draws into its targets, so a target left clear
    // by an empty frame stays clear until a frame with layers.
    if (layers.empty()) {
        known_clear_ = composition_texture_;
    } else {
        known_clear_.reset();
    }
    offer_to_surface();
    inflight_.push(commit_command_buffer(gpu_device, std::move(timer)));
    if (!backpressure_logged.exchange(true)) {
        const auto max = inflight_.max_inflight();
        common::log_info("[Compositor] Backpressure enabled (max " + std::to_string(max) + " in-flight command buffer" +
                         (max == 1 ? ")" : "s)"));
    }
    return composition_texture_;
}

}  // namespace metal_engine
