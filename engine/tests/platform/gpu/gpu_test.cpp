#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace {

// One context for the whole binary: creating contexts is the slow part on llvmpipe.
class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto created = platform::gpu::Device::create();
        ASSERT_TRUE(created) << created.error();
        device_ = std::move(*created);
    }
    static void TearDownTestSuite() { device_.reset(); }
    static std::shared_ptr<platform::gpu::Device> device_;
};
std::shared_ptr<platform::gpu::Device> GpuTest::device_;

const char* const kVertex = R"(
layout(location = 0) out vec2 v_uv;
const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
void main() {
    vec2 c = corners[gl_VertexID];
    gl_Position = vec4(c, 0.0, 1.0);
    v_uv = vec2((c.x + 1.0) * 0.5, 1.0 - (c.y + 1.0) * 0.5);
}
)";
const char* const kFragment = R"(
layout(std140, binding = 0) uniform Tint { vec4 tint; };
layout(binding = 0) uniform sampler2D source;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = texture(source, v_uv) * tint; }
)";

TEST_F(GpuTest, FormatsRoundTripThroughUploadAndReadback) {
    struct Case {
        platform::gpu::PixelFormat format;
        std::vector<std::uint8_t> pixels;
    };
    const std::vector<Case> cases{
        {platform::gpu::PixelFormat::bgra8, {10, 20, 30, 40, 50, 60, 70, 80}},
        {platform::gpu::PixelFormat::rgba8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {platform::gpu::PixelFormat::r8, {9, 200}},
        {platform::gpu::PixelFormat::rg8, {1, 2, 3, 4}},
        {platform::gpu::PixelFormat::r16, {0x34, 0x12, 0xCD, 0xAB}},
        {platform::gpu::PixelFormat::rg16, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        auto texture = platform::gpu::Texture::create(*device_, 2, 1, c.format);
        ASSERT_TRUE(texture) << texture.error();
        (*texture)->upload(c.pixels);
        EXPECT_EQ((*texture)->read_pixels(), c.pixels) << static_cast<int>(c.format);
    }
}

// A blit scales the whole source into a rectangle of the target and converts
// its format; texels outside the rectangle keep what they held.
TEST_F(GpuTest, BlitScalesAndConvertsIntoARectangleOnly) {
    // A 16-bit float source cannot be copied into an 8-bit target, only blitted.
    auto source = platform::gpu::Texture::create(*device_, 1, 2, platform::gpu::PixelFormat::rgba16f);
    auto target = platform::gpu::Texture::create(*device_, 4, 4, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(source && target);
    // Red over blue in half floats (1.0 is 0x3C00, little-endian).
    (*source)->upload(std::vector<std::uint8_t>{0, 0x3C, 0, 0, 0, 0, 0, 0x3C, 0, 0, 0, 0, 0, 0x3C, 0, 0x3C});
    device_->clear(**target, {0.0f, 1.0f, 0.0f, 1.0f});
    device_->blit(**source, **target, {1, 0, 2, 4}, platform::gpu::BlitFilter::nearest);
    device_->finish();

    const std::vector<std::uint8_t> pixels = (*target)->read_pixels();
    ASSERT_EQ(pixels.size(), 4u * 4u * 4u);
    const auto bgra_at = [&](std::size_t x, std::size_t y) {
        const std::size_t at = (y * 4 + x) * 4;
        return std::vector<std::uint8_t>(pixels.begin() + at, pixels.begin() + at + 4);
    };
    const std::vector<std::uint8_t> red{0, 0, 255, 255}, blue{255, 0, 0, 255}, green{0, 255, 0, 255};
    for (std::size_t y = 0; y < 4; ++y) {
        EXPECT_EQ(bgra_at(0, y), green) << "row " << y;
        EXPECT_EQ(bgra_at(1, y), y < 2 ? red : blue) << "row " << y;
        EXPECT_EQ(bgra_at(2, y), y < 2 ? red : blue) << "row " << y;
        EXPECT_EQ(bgra_at(3, y), green) << "row " << y;
    }
}

// A second clear to the same colour is skipped; every other way of writing
// a texture must make the next clear happen again.
TEST_F(GpuTest, AClearAfterAnyOtherWriteStillClears) {
    auto pipeline = platform::gpu::Pipeline::create("", kVertex, kFragment);
    ASSERT_TRUE(pipeline) << pipeline.error().message;
    auto white = platform::gpu::Texture::create(*device_, 2, 2, platform::gpu::PixelFormat::rgba8);
    ASSERT_TRUE(white);
    (*white)->upload(std::vector<std::uint8_t>(2 * 2 * 4, 255));
    using Write = std::function<void(platform::gpu::Texture&)>;
    struct Case {
        const char* name;
        Write write;
    };
    const Case cases[] = {
        {"upload", [](platform::gpu::Texture& target) { target.upload(std::vector<std::uint8_t>(2 * 2 * 4, 255)); }},
        {"draw",
         [&](platform::gpu::Texture& target) {
             const std::array<float, 4> tint{1, 1, 1, 1};
             const std::array bindings{platform::gpu::TextureBinding{white->get(), platform::gpu::SamplerKind::plain}};
             platform::gpu::DrawCall call;
             call.pipeline = &*pipeline;
             call.target = &target;
             call.textures = bindings;
             call.uniforms = std::as_bytes(std::span(tint));
             device_->draw(call);
         }},
        {"copy", [&](platform::gpu::Texture& target) { device_->copy_texture(**white, target); }},
        {"blit",
         [&](platform::gpu::Texture& target) {
             device_->blit(**white, target, {0, 0, 2, 2}, platform::gpu::BlitFilter::nearest);
         }},
        {"clear to another colour",
         [&](platform::gpu::Texture& target) { device_->clear(target, {1.0f, 1.0f, 1.0f, 1.0f}); }},
    };
    const std::array<float, 4> blue{0.0f, 0.0f, 1.0f, 1.0f};
    const std::vector<std::uint8_t> blue_texel{0, 0, 255, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = platform::gpu::Texture::create(*device_, 2, 2, platform::gpu::PixelFormat::rgba8);
        ASSERT_TRUE(target);
        device_->clear(**target, blue);
        c.write(**target);
        const auto written = (*target)->read_pixels();
        ASSERT_NE(std::vector<std::uint8_t>(written.begin(), written.begin() + 4), blue_texel)
            << "the write changed the texture";
        device_->clear(**target, blue);
        const auto pixels = (*target)->read_pixels();
        for (std::size_t at = 0; at < pixels.size(); at += 4) {
            EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + at, pixels.begin() + at + 4), blue_texel) << at;
        }
    }
}

TEST_F(GpuTest, EmptyTextureIsRefusedWithItsSize) {
    auto texture = platform::gpu::Texture::create(*device_, 0, 4, platform::gpu::PixelFormat::rgba8);
    ASSERT_FALSE(texture);
    EXPECT_EQ(texture.error(), "Failed to create texture: size 0x4 is empty");
}

TEST_F(GpuTest, CompileErrorNamesTheStageAndCarriesTheLog) {
    auto pipeline = platform::gpu::Pipeline::create("", kVertex, "void main() { this is not glsl; }");
    ASSERT_FALSE(pipeline);
    EXPECT_EQ(pipeline.error().stage, platform::gpu::ProgramError::Stage::compile_fragment);
    EXPECT_FALSE(pipeline.error().message.empty());
}

// Row 0 of every texture is the top of the picture: an upload, a draw that
// samples it at the top and a readback must all agree, or something flips.
TEST_F(GpuTest, TopRowStaysOnTopThroughDrawAndReadback) {
    auto pipeline = platform::gpu::Pipeline::create("", kVertex, kFragment);
    ASSERT_TRUE(pipeline) << pipeline.error().message;
    auto source = platform::gpu::Texture::create(*device_, 1, 2, platform::gpu::PixelFormat::rgba8);
    auto target = platform::gpu::Texture::create(*device_, 4, 4, platform::gpu::PixelFormat::rgba8);
    ASSERT_TRUE(source && target);
    const std::vector<std::uint8_t> red_over_blue{255, 0, 0, 255, 0, 0, 255, 255};
    (*source)->upload(red_over_blue);
    const std::array<float, 4> tint{1, 1, 1, 1};
    const std::array<platform::gpu::TextureBinding, 1> bindings{platform::gpu::TextureBinding{source->get(), platform::gpu::SamplerKind::plain}};
    platform::gpu::DrawCall call;
    call.pipeline = &*pipeline;
    call.target = target->get();
    call.textures = bindings;
    call.uniforms = std::as_bytes(std::span(tint));
    device_->draw(call);
    const auto pixels = (*target)->read_pixels();
    EXPECT_EQ(pixels[0], 255);             // top-left red
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[15 * 4 + 2], 255);    // bottom-right blue
    EXPECT_EQ(pixels[15 * 4 + 0], 0);
}

TEST_F(GpuTest, FenceCompletesAndPboReadbackMatchesTheTexture) {
    auto texture = platform::gpu::Texture::create(*device_, 2, 2, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(texture);
    device_->clear(**texture, {0.0f, 0.0f, 1.0f, 1.0f});
    platform::gpu::PboReadback readback;
    readback.start(**texture);
    auto pixels = readback.take(std::chrono::seconds(5));
    ASSERT_TRUE(pixels.has_value());
    // BGRA transfer of opaque blue.
    EXPECT_EQ((std::vector<std::uint8_t>(pixels->begin(), pixels->begin() + 4)), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    auto fence = device_->commit();
    EXPECT_TRUE(fence->wait(std::chrono::seconds(5)));
    EXPECT_TRUE(fence->is_signalled());
}

TEST_F(GpuTest, PboReadbackHandsPixelsOverInPlaceAndKeepsItsBufferWhileTheSizeStays) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::array<float, 4> colour;
        std::uint64_t buffers_made;  // after this readback
    };
    const Case cases[] = {
        {4, 2, {1.0f, 0.0f, 0.0f, 1.0f}, 1},
        {4, 2, {0.0f, 1.0f, 0.5f, 1.0f}, 1},  // same size: the buffer is reused
        {3, 3, {0.2f, 0.4f, 0.6f, 0.8f}, 2},  // new size: a new buffer
        {3, 3, {0.0f, 0.0f, 0.0f, 0.0f}, 2},
    };
    platform::gpu::PboReadback readback;
    EXPECT_FALSE(readback.pending());
    std::uint64_t started = 0;
    for (const auto& c : cases) {
        auto texture = platform::gpu::Texture::create(*device_, c.width, c.height, platform::gpu::PixelFormat::bgra8);
        ASSERT_TRUE(texture);
        device_->clear(**texture, c.colour);
        readback.start(**texture);
        EXPECT_TRUE(readback.pending());
        EXPECT_EQ(readback.started_count(), ++started);
        std::vector<std::uint8_t> seen;
        ASSERT_TRUE(readback.take_into(std::chrono::seconds(5), [&](std::span<const std::uint8_t> pixels) {
            seen.assign(pixels.begin(), pixels.end());
        }));
        EXPECT_FALSE(readback.pending());
        EXPECT_EQ(seen, (*texture)->read_pixels());
        EXPECT_EQ(readback.buffers_made(), c.buffers_made);
        EXPECT_FALSE(readback.take_into(std::chrono::milliseconds(0), [](std::span<const std::uint8_t>) {}))
            << "a readback is taken once";
    }
}

TEST_F(GpuTest, PboUploadFillsTheTextureExactlyAndKeepsItsBufferWhileTheSizeStays) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint8_t seed;
        std::uint64_t buffers_made;  // after this upload
    };
    const Case cases[] = {{5, 3, 1, 1}, {5, 3, 7, 1}, {2, 9, 3, 2}};
    platform::gpu::PboUpload upload;
    for (const auto& c : cases) {
        auto texture = platform::gpu::Texture::create(*device_, c.width, c.height, platform::gpu::PixelFormat::bgra8);
        ASSERT_TRUE(texture);
        // Every byte different, so a row or channel out of place shows.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 3 + c.seed);
        ASSERT_TRUE(upload.upload(**texture, pixels));
        EXPECT_EQ((*texture)->read_pixels(), pixels);
        EXPECT_EQ(upload.buffers_made(), c.buffers_made);
        // A client-memory upload after it still reads client memory.
        std::vector<std::uint8_t> plain(pixels.size(), 42);
        (*texture)->upload(plain);
        EXPECT_EQ((*texture)->read_pixels(), plain);
    }
    auto texture = platform::gpu::Texture::create(*device_, 4, 4, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(texture);
    const std::vector<std::uint8_t> short_pixels(4 * 4 * 4 - 1, 9);
    const auto refused = upload.upload(**texture, short_pixels);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to upload texture: 63 bytes for 64");
    EXPECT_GE(device_->max_texture_side(), 2048u);
}

TEST_F(GpuTest, InflightQueueNeverHoldsMoreThanItsLimit) {
    platform::gpu::InflightQueue queue(2);
    for (int i = 0; i < 5; ++i) {
        queue.throttle(std::chrono::seconds(5));
        queue.push(device_->commit());
        EXPECT_LE(queue.size(), 2u);
    }
}

TEST_F(GpuTest, GpuTimerReportsOnceTheWorkIsDone) {
    platform::gpu::GpuTimer timer;
    timer.begin();
    timer.end();
    device_->finish();
    auto elapsed = timer.elapsed_ms();
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_GE(*elapsed, 0.0);
}

}  // namespace
