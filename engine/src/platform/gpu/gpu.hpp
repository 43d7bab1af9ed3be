#pragma once
// The engine's GPU layer: one EGL display and one OpenGL 4.5 core context on
// the frame-loop thread, with textures, pipelines, draws, fences, timers and
// readback shaped after what the renderer expects of its GPU. GL headers stay
// inside the .cpp files; objects are named here by plain integers.
//
// Every call must come from the thread that created the Device (GL contexts
// are single-threaded); decoders and capture hand CPU frames over instead.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace platform::gpu {

// Pixel formats of the renderer. BGRA8 is stored as RGBA8 and only its
// transfers are in BGRA order, which is what GL drivers prefer.
enum class PixelFormat : std::uint8_t { bgra8, rgba8, rgba16f, r8, rg8, r16, rg16 };

std::size_t bytes_per_pixel(PixelFormat format);

class Device;

// An immutable-storage 2D texture. Shared by reference count, as the
// renderer's tables and the compositor entries of one frame hold it together.
class Texture {
public:
    static common::Result<std::shared_ptr<Texture>> create(Device& device, std::uint32_t width_px,
                                                           std::uint32_t height_px, PixelFormat format);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Rows top to bottom; row_bytes 0 means tightly packed.
    void upload(std::span<const std::uint8_t> pixels, std::size_t row_bytes = 0);
    // Synchronous readback in the texture's own transfer layout (tests and snapshots).
    std::vector<std::uint8_t> read_pixels() const;

    std::uint32_t width() const { return width_px_; }
    std::uint32_t height() const { return height_px_; }
    PixelFormat format() const { return format_; }
    unsigned gl_name() const { return name_; }
    // The colour every texel holds when the texture was last cleared and
    // nothing has written to it since; none otherwise. A reader may take the
    // picture from it without reading the texture back.
    const std::optional<std::array<float, 4>>& cleared_colour() const { return cleared_colour_; }

private:
    friend class Device;
    friend class PboUpload;
    Texture(unsigned name, std::uint32_t width_px, std::uint32_t height_px, PixelFormat format)
        : name_(name), width_px_(width_px), height_px_(height_px), format_(format) {}
    // The colour of the last clear when nothing has written to the texture
    // since: clearing to it again changes no texel, so the device skips it
    // (a software rasteriser fills every texel on the calling thread).
    std::optional<std::array<float, 4>> cleared_colour_;
    unsigned name_ = 0;
    std::uint32_t width_px_ = 0;
    std::uint32_t height_px_ = 0;
    PixelFormat format_ = PixelFormat::rgba8;
};
using TexturePtr = std::shared_ptr<Texture>;

// A linked vertex + fragment program. Failures say which stage failed so that
// callers can put their own message in front.
struct ProgramError {
    enum class Stage { compile_vertex, compile_fragment, link } stage;
    std::string message;
};

class Pipeline {
public:
    // GLSL 450 sources without the #version line; `defines` go right after it.
    static std::expected<Pipeline, ProgramError> create(std::string_view defines, std::string_view vertex_source,
                                                        std::string_view fragment_source);
    Pipeline(Pipeline&& other) noexcept;
    Pipeline& operator=(Pipeline&& other) noexcept;
    ~Pipeline();
    unsigned gl_name() const { return program_; }

private:
    explicit Pipeline(unsigned program) : program_(program) {}
    unsigned program_ = 0;
};

// Which sampler a texture slot uses: clamp-to-edge and linear filtering
// for all; a source shown smaller than its size also filters anisotropically.
enum class SamplerKind : std::uint8_t { source, minified_source, plain };

struct TextureBinding {
    const Texture* texture = nullptr;  // null: the 1x1 transparent texture
    SamplerKind sampler = SamplerKind::plain;
};

// How a draw's output meets the target. `replace` writes it. The others take
// colour already multiplied by its alpha `a` and combine it with the
// target's colour `d`: over c + d·(1 − a), add c + d, screen c·(1 − d) + d;
// alpha always a + d_a·(1 − a). An 8-bit target clamps c to 0..1 first.
enum class BlendFunction : std::uint8_t { replace, premultiplied_over, premultiplied_add, premultiplied_screen };

// One 6-vertex (or strip) draw into a target texture with the uniform block
// at binding 0 and textures at units 0.. in order.
struct DrawCall {
    const Pipeline* pipeline = nullptr;
    Texture* target = nullptr;
    std::span<const TextureBinding> textures;
    std::span<const std::byte> uniforms;  // std140 block, copied into the ring
    BlendFunction blend = BlendFunction::replace;
    bool clear_first = false;
    std::array<float, 4> clear_color{0.0f, 0.0f, 0.0f, 0.0f};
    unsigned vertex_count = 6;
    bool triangle_strip = false;
};

// A point in the command stream; waits have a time-out and never hang the loop.
class Fence {
public:
    Fence();  // inserted now
    ~Fence();
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;
    bool is_signalled() const;
    // False on time-out (logged as a warning once per second).
    bool wait(std::chrono::milliseconds timeout) const;
    // The same wait for callers that expect time-outs and report them
    // themselves (a frame skipped is counted, not warned about each time).
    bool wait_unlogged(std::chrono::milliseconds timeout) const;

private:
    void* sync_ = nullptr;
};

// GPU time between two points of the command stream (timestamp queries).
// On software rasterisers the figure is approximate.
class GpuTimer {
public:
    GpuTimer();
    ~GpuTimer();
    GpuTimer(const GpuTimer&) = delete;
    GpuTimer& operator=(const GpuTimer&) = delete;
    void begin();
    void end();
    // None until the GPU has passed the end point.
    std::optional<double> elapsed_ms() const;
    // Start and end on the GPU clock in seconds; none until both are known.
    std::optional<std::pair<double, double>> interval_secs() const;

private:
    unsigned queries_[2]{};
};

// A rectangle of a texture in texels, rows counted from the top.
struct TextureRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

enum class BlitFilter : std::uint8_t { nearest, linear };

// Asynchronous readback through a pixel-pack buffer: start after the frame's
// draws, take a frame or more later without stalling. The buffer is kept for
// the next readback of the same size.
class PboReadback {
public:
    PboReadback() = default;
    ~PboReadback();
    PboReadback(const PboReadback&) = delete;
    PboReadback& operator=(const PboReadback&) = delete;
    void start(const Texture& texture);
    // The same, with the texels in `transfer` order instead of the texture's
    // own; only another order of the same texel size makes sense (an 8-bit
    // BGRA texture read as RGBA, which is how it is stored and so costs a
    // software rasteriser a plain copy instead of a swizzle per texel).
    void start(const Texture& texture, PixelFormat transfer);
    // Started and not yet taken (nor lost to a failed mapping).
    bool pending() const { return fence_.has_value(); }
    // The pixels once the GPU is done; waits at most `timeout`.
    std::optional<std::vector<std::uint8_t>> take(std::chrono::milliseconds timeout);
    // Hands the pixels to `use` straight from the mapped buffer, so they are
    // copied once, to where they are going. False while the GPU is not done
    // after `timeout` (an expected outcome, not logged; the readback stays
    // pending) and when the buffer could not be mapped (it is lost).
    bool take_into(std::chrono::milliseconds timeout, const std::function<void(std::span<const std::uint8_t>)>& use);

    // How many readbacks were started and how many buffers were made for
    // them: what shows whether a frame was read back at all, and that the
    // buffer is reused.
    std::uint64_t started_count() const { return started_count_; }
    std::uint64_t buffers_made() const { return buffers_made_; }

private:
    bool map_into(const std::function<void(std::span<const std::uint8_t>)>& use);
    unsigned buffer_ = 0;
    std::size_t size_bytes_ = 0;
    std::optional<Fence> fence_;
    std::uint64_t started_count_ = 0;
    std::uint64_t buffers_made_ = 0;
};

// Upload through a pixel-unpack buffer: the pixels are copied into a buffer
// the driver owns and the texture is filled from it, so the driver can move
// them to the GPU without holding the caller's memory. The buffer is kept
// for the next upload of the same size.
class PboUpload {
public:
    PboUpload() = default;
    ~PboUpload();
    PboUpload(const PboUpload&) = delete;
    PboUpload& operator=(const PboUpload&) = delete;
    // The whole texture, rows top to bottom, tightly packed in its transfer
    // layout; fails when `pixels` is short or the buffer cannot be mapped.
    common::Result<void> upload(Texture& texture, std::span<const std::uint8_t> pixels);
    std::uint64_t buffers_made() const { return buffers_made_; }

private:
    unsigned buffer_ = 0;
    std::size_t size_bytes_ = 0;
    std::uint64_t buffers_made_ = 0;
};

class Device {
public:
    // Surfaceless EGL when `native_display` is null, else the X11 platform on
    // that display. Fails with the step and EGL's error code.
    static common::Result<std::shared_ptr<Device>> create(void* native_display = nullptr);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::string renderer_name() const;
    bool is_software() const;
    // The widest and tallest texture the GPU can hold.
    std::uint32_t max_texture_side() const;

    void draw(const DrawCall& call);
    void copy_texture(const Texture& source, Texture& destination);
    // The whole source scaled into `destination_rect` and converted to the
    // destination's format, which a plain copy cannot do (a 16-bit float
    // picture into an 8-bit target); the rest of the destination keeps its
    // texels.
    void blit(const Texture& source, Texture& destination, TextureRect destination_rect, BlitFilter filter);
    void clear(Texture& target, std::array<float, 4> color);
    // Submits what was recorded so far; the fence completes when it has run.
    std::unique_ptr<Fence> commit();
    void finish();

    const Texture& transparent_texture() const { return *transparent_; }

private:
    Device() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    TexturePtr transparent_;
};

// Bounds the number of committed batches in flight, waiting for the oldest
// when full, as the renderer's global in-flight queue does.
class InflightQueue {
public:
    explicit InflightQueue(std::size_t max_inflight) : max_inflight_(max_inflight == 0 ? 1 : max_inflight) {}
    void throttle(std::chrono::milliseconds timeout);
    void push(std::unique_ptr<Fence> fence);
    std::size_t max_inflight() const { return max_inflight_; }
    std::size_t size() const { return fences_.size(); }

private:
    std::size_t max_inflight_;
    std::vector<std::unique_ptr<Fence>> fences_;
};

}  // namespace platform::gpu
