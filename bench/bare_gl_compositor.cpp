#include "bare_gl_compositor.hpp"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench_support {
namespace {

const char* const kVertex = R"(#version 450 core
layout(location = 0) out vec2 v_uv;
const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
void main() {
    vec2 c = corners[gl_VertexID];
    gl_Position = vec4(c, 0.0, 1.0);
    v_uv = vec2((c.x + 1.0) * 0.5, 1.0 - (c.y + 1.0) * 0.5);
}
)";

// SOURCE: 0 solid, 1 rgba, 2 nv12. OVERLAY: 1 when the shader blends.
const char* const kFragment = R"(
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(binding = 0) uniform sampler2D tex;
layout(binding = 1) uniform sampler2D tex_uv;
layout(binding = 2) uniform sampler2D below;
layout(location = 0) uniform vec4 solid;
layout(location = 1) uniform float opacity;
void main() {
#if SOURCE == 0
    vec4 color = solid;
#elif SOURCE == 1
    vec4 color = texture(tex, v_uv);
#else
    float y = (texture(tex, v_uv).r - 16.0 / 255.0) * 1.164384;
    vec2 c = texture(tex_uv, v_uv).rg - vec2(0.5);
    vec4 color = vec4(y + 1.792741 * c.y, y - 0.213249 * c.x - 0.532909 * c.y, y + 2.112402 * c.x, 1.0);
#endif
    float a = clamp(color.a * opacity, 0.0, 1.0);
#if OVERLAY
    vec4 dst = texelFetch(below, ivec2(gl_FragCoord.xy), 0);
    vec3 d = dst.rgb;
    vec3 s = color.rgb;
    vec3 blended = mix(1.0 - 2.0 * (1.0 - d) * (1.0 - s), 2.0 * d * s, vec3(lessThan(d, vec3(0.5))));
    out_color = vec4(mix(d, blended, a), clamp(a + dst.a * (1.0 - a), 0.0, 1.0));
#elif SCREEN
    out_color = vec4(color.rgb * a, a);
#else
    out_color = vec4(color.rgb, a);
#endif
}
)";

unsigned compile(GLenum stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "reference shader does not compile: %s\n", log);
        std::abort();
    }
    return shader;
}

unsigned texture(GLenum internal_format, std::uint32_t width, std::uint32_t height) {
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, 1, internal_format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    return name;
}

// Layer colours and opacities, the same as the engine's side of the benchmark.
constexpr float kSolid[4][4] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};

}  // namespace

const char* name(SourceKind kind) {
    switch (kind) {
        case SourceKind::solid: return "solid";
        case SourceKind::rgba: return "rgba";
        case SourceKind::nv12: return "nv12";
    }
    return "?";
}

const char* name(BlendKind kind) {
    switch (kind) {
        case BlendKind::normal: return "normal";
        case BlendKind::add: return "add";
        case BlendKind::screen: return "screen";
        case BlendKind::overlay: return "overlay";
    }
    return "?";
}

BareGlCompositor::BareGlCompositor(std::uint32_t width, std::uint32_t height, SourceKind source, BlendKind blend,
                                   int layers)
    : width_(width), height_(height), source_(source), blend_(blend), layers_(layers) {
    std::string fragment = "#version 450 core\n#define SOURCE ";
    fragment += std::to_string(static_cast<int>(source));
    fragment += "\n#define OVERLAY ";
    fragment += blend == BlendKind::overlay ? "1" : "0";
    fragment += "\n#define SCREEN ";
    fragment += blend == BlendKind::screen ? "1" : "0";
    fragment += "\n";
    fragment += kFragment;
    const unsigned vertex_shader = compile(GL_VERTEX_SHADER, kVertex);
    const unsigned fragment_shader = compile(GL_FRAGMENT_SHADER, fragment);
    program_ = glCreateProgram();
    glAttachShader(program_, vertex_shader);
    glAttachShader(program_, fragment_shader);
    glLinkProgram(program_);
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    glCreateVertexArrays(1, &vertex_array_);
    glCreateFramebuffers(1, &framebuffer_);
    glCreateSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    targets_[0] = texture(GL_RGBA8, width, height);
    targets_[1] = texture(GL_RGBA8, width, height);
    for (int layer = 0; layer < layers; ++layer) {
        if (source == SourceKind::rgba) {
            planes_.push_back(texture(GL_RGBA8, width, height));
        } else if (source == SourceKind::nv12) {
            planes_.push_back(texture(GL_R8, width, height));
            planes_.push_back(texture(GL_RG8, width / 2, height / 2));
        }
    }
    const std::size_t bytes = std::size_t{width} * height * 4;
    for (auto& slot : slots_) {
        glCreateBuffers(1, &slot.buffer);
        glNamedBufferData(slot.buffer, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    }
    readback_.resize(bytes);
}

BareGlCompositor::~BareGlCompositor() {
    drain();
    for (auto& slot : slots_) glDeleteBuffers(1, &slot.buffer);
    if (!planes_.empty()) glDeleteTextures(static_cast<GLsizei>(planes_.size()), planes_.data());
    glDeleteTextures(2, targets_);
    glDeleteSamplers(1, &sampler_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteVertexArrays(1, &vertex_array_);
    glDeleteProgram(program_);
}

void BareGlCompositor::finish(Slot& slot) {
    if (slot.fence == nullptr) return;
    const auto fence = static_cast<GLsync>(slot.fence);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
    glDeleteSync(fence);
    slot.fence = nullptr;
    const void* mapped = glMapNamedBufferRange(slot.buffer, 0, static_cast<GLsizeiptr>(readback_.size()), GL_MAP_READ_BIT);
    if (mapped != nullptr) std::memcpy(readback_.data(), mapped, readback_.size());
    glUnmapNamedBuffer(slot.buffer);
}

void BareGlCompositor::frame(const SourcePictures& pictures) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int layer = 0; layer < layers_; ++layer) {
        const auto index = static_cast<std::size_t>(layer);
        if (source_ == SourceKind::rgba) {
            glTextureSubImage2D(planes_[index], 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_),
                                GL_BGRA, GL_UNSIGNED_BYTE, pictures.bgra[index].data());
        } else if (source_ == SourceKind::nv12) {
            glTextureSubImage2D(planes_[2 * index], 0, 0, 0, static_cast<GLsizei>(width_),
                                static_cast<GLsizei>(height_), GL_RED, GL_UNSIGNED_BYTE, pictures.luma[index].data());
            glTextureSubImage2D(planes_[2 * index + 1], 0, 0, 0, static_cast<GLsizei>(width_ / 2),
                                static_cast<GLsizei>(height_ / 2), GL_RG, GL_UNSIGNED_BYTE,
                                pictures.chroma[index].data());
        }
    }
    glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    glUseProgram(program_);
    glBindVertexArray(vertex_array_);
    glBindSampler(0, sampler_);
    glBindSampler(1, sampler_);
    glBindSampler(2, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, targets_[current_], 0);
    const float clear[4] = {0, 0, 0, 0};
    glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, clear);
    switch (blend_) {
        case BlendKind::normal:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendKind::add:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendKind::screen:
            // The shader hands over colour times alpha: d + a·s·(1 − d).
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendKind::overlay: glDisable(GL_BLEND); break;
    }
    for (int layer = 0; layer < layers_; ++layer) {
        const auto index = static_cast<std::size_t>(layer);
        glProgramUniform4fv(program_, 0, 1, kSolid[index % 4]);
        glProgramUniform1f(program_, 1, layer == 0 ? 1.0f : 0.5f);
        if (source_ == SourceKind::rgba) {
            glBindTextureUnit(0, planes_[index]);
        } else if (source_ == SourceKind::nv12) {
            glBindTextureUnit(0, planes_[2 * index]);
            glBindTextureUnit(1, planes_[2 * index + 1]);
        }
        if (blend_ == BlendKind::overlay) {
            glBindTextureUnit(2, targets_[current_]);
            current_ = 1 - current_;
            glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, targets_[current_], 0);
        }
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    Slot& slot = slots_[next_slot_];
    next_slot_ = 1 - next_slot_;
    finish(slot);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    glGetTextureImage(targets_[current_], 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(readback_.size()), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
}

void BareGlCompositor::drain() {
    finish(slots_[next_slot_]);
    finish(slots_[1 - next_slot_]);
}

void BareGlCompositor::restore_engine_state() {
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    for (GLuint unit = 0; unit < 3; ++unit) {
        glBindSampler(unit, 0);
        glBindTextureUnit(unit, 0);
    }
}

}  // namespace bench_support
