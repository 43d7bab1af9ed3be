#include "metal_engine/renderer.hpp"

namespace metal_engine {
namespace {

// One triangle larger than the viewport: its visible part runs from texture
// coordinate (0, 0) at the top-left to (1, 1) at the bottom-right.
const char* const kBlitVertex = R"(
layout(location = 0) out vec2 v_uv;
const vec2 positions[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
const vec2 coords[3] = vec2[3](vec2(0.0, 2.0), vec2(0.0, 0.0), vec2(2.0, 0.0));
void main() {
    gl_Position = vec4(positions[gl_VertexID], 0.0, 1.0);
    v_uv = coords[gl_VertexID];
}
)";

const char* const kBlitFragment = R"(
layout(binding = 0) uniform sampler2D source_texture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
    out_color = texture(source_texture, v_uv);
}
)";

}  // namespace

common::Result<platform::gpu::Pipeline> MetalRenderer::create_blit_pipeline() {
    auto pipeline = platform::gpu::Pipeline::create("", kBlitVertex, kBlitFragment);
    if (!pipeline) {
        if (pipeline.error().stage == platform::gpu::ProgramError::Stage::link) {
            return common::fail("Failed to create blit pipeline: " + pipeline.error().message);
        }
        return common::fail("Failed to compile blit shader: " + pipeline.error().message);
    }
    return std::move(*pipeline);
}

common::Result<std::unique_ptr<MetalRenderer>> MetalRenderer::create(std::shared_ptr<MetalDevice> device,
                                                                     std::uint32_t width, std::uint32_t height) {
    auto pipeline = create_blit_pipeline();
    if (!pipeline) return common::fail(pipeline.error());
    return std::unique_ptr<MetalRenderer>(new MetalRenderer(std::move(device), std::move(*pipeline), width, height));
}

void MetalRenderer::blit(const platform::gpu::Texture& source, platform::gpu::Texture& target) {
    const std::array<platform::gpu::TextureBinding, 1> bindings{platform::gpu::TextureBinding{&source, platform::gpu::SamplerKind::plain}};
    platform::gpu::DrawCall call;
    call.pipeline = &blit_pipeline_;
    call.target = &target;
    call.textures = bindings;
    call.vertex_count = 3;
    device_->device().draw(call);
    device_->commit_tracked();
}

}  // namespace metal_engine
