#include "metal_engine/frame_blender.hpp"

#include <algorithm>
#include <cmath>

#include "metal_engine/fullscreen_quad_glsl.hpp"

namespace metal_engine {
namespace {

const char* const kBlendFragment = R"(
layout(std140, binding = 0) uniform BlendUniforms { float blend_factor; float softness; float padding1; float padding2; };
layout(binding = 0) uniform sampler2D prevTexture;
layout(binding = 1) uniform sampler2D currTexture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
    float t = blend_factor;
    if (softness > 0.0) t = smoothstep(0.0, 1.0, t);
    vec4 prev = texture(prevTexture, v_uv);
    vec4 curr = texture(currTexture, v_uv);
    out_color = prev + (curr - prev) * t;
}
)";

}  // namespace

common::Result<std::unique_ptr<FrameBlender>> FrameBlender::create(std::shared_ptr<MetalDevice> device) {
    auto pipeline = platform::gpu::Pipeline::create("", kFullscreenQuadVertex, kBlendFragment);
    if (!pipeline) {
        if (pipeline.error().stage == platform::gpu::ProgramError::Stage::link) {
            return common::fail("Failed to create blend pipeline: " + pipeline.error().message);
        }
        return common::fail("Failed to compile blend shader: " + pipeline.error().message);
    }
    return std::unique_ptr<FrameBlender>(new FrameBlender(std::move(device), std::move(*pipeline)));
}

std::optional<platform::gpu::TexturePtr> FrameBlender::blend(const std::string& video_id, const platform::gpu::Texture& previous,
                                                   const platform::gpu::Texture& current, float factor, float softness) {
    auto& output = outputs_[video_id];
    // A clip whose frame size changes gets an output of the new size rather
    // than a stretched corner of the old one.
    if (!output || output->width() != current.width() || output->height() != current.height()) {
        auto created = platform::gpu::Texture::create(device_->device(), current.width(), current.height(),
                                            platform::gpu::PixelFormat::bgra8);
        if (!created) {
            outputs_.erase(video_id);
            return std::nullopt;
        }
        output = std::move(*created);
    }
    const std::array<float, 4> uniforms{std::clamp(factor, 0.0f, 1.0f), std::clamp(softness, 0.0f, 1.0f), 0.0f, 0.0f};
    const std::array<platform::gpu::TextureBinding, 2> bindings{platform::gpu::TextureBinding{&previous, platform::gpu::SamplerKind::plain},
                                                      platform::gpu::TextureBinding{&current, platform::gpu::SamplerKind::plain}};
    platform::gpu::DrawCall call;
    call.pipeline = &pipeline_;
    call.target = output.get();
    call.textures = bindings;
    call.uniforms = std::as_bytes(std::span(uniforms));
    call.clear_first = true;
    call.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
    call.vertex_count = 4;
    call.triangle_strip = true;
    device_->device().draw(call);
    device_->commit_tracked();
    return output;
}

std::optional<platform::gpu::TexturePtr> FrameBlender::output_for(const std::string& video_id) const {
    if (auto it = outputs_.find(video_id); it != outputs_.end()) {
        return it->second;
    }
    return std::nullopt;
}

void FrameBlender::remove_video(const std::string& video_id) {
    outputs_.erase(video_id);
}

void FrameBlender::cleanup_unused(const std::unordered_set<std::string>& video_ids) {
    std::erase_if(outputs_, [&](const auto& entry) { return !video_ids.contains(entry.first); });
}

float frame_blend_factor(double seconds_since_jump, double previous_timestamp, double new_timestamp,
                         float playback_speed, float hold) {
    const double span = std::abs(new_timestamp - previous_timestamp);
    if (span <= 0.001) {
        return 1.0f;
    }
    // At speed 0 or below the frame never ends, so the previous one stays.
    const double duration = playback_speed > 0.0f ? span / playback_speed : INFINITY;
    const double t = std::clamp(seconds_since_jump / duration, 0.0, 1.0);
    const double h = std::clamp(static_cast<double>(hold), 0.0, 0.95);
    return t <= h ? 0.0f : static_cast<float>((t - h) / (1.0 - h));
}

}  // namespace metal_engine
