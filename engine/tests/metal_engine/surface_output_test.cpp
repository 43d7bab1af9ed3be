// The composition's shared surface on the real GPU layer: frames are read
// back only while a reader looks, reach it as drawn, and reuse their buffers.
#include "metal_engine/surface_output.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/gpu/gpu.hpp"
#include "platform/surface/shared_surface.hpp"

namespace metal_engine {
namespace {

using Clock = std::chrono::steady_clock;
using platform::surface::SurfaceReader;

constexpr std::uint32_t kWidth = 8;
constexpr std::uint32_t kHeight = 4;

class SurfaceOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto created = platform::gpu::Device::create();
        ASSERT_TRUE(created) << created.error();
        device_ = std::move(*created);
    }
    static void TearDownTestSuite() { device_.reset(); }

    // A frame of one colour, drawn by the GPU.
    static platform::gpu::TexturePtr drawn(std::array<float, 4> colour) {
        auto texture = platform::gpu::Texture::create(*device_, kWidth, kHeight, platform::gpu::PixelFormat::bgra8);
        EXPECT_TRUE(texture) << texture.error();
        device_->clear(**texture, colour);
        return *texture;
    }
    // A different colour for every frame number.
    static std::array<float, 4> colour_of(int frame) {
        return {static_cast<float>(frame % 5) / 4.0f, static_cast<float>(frame % 3) / 2.0f,
                static_cast<float>(frame % 7) / 6.0f, 1.0f};
    }
    static std::unique_ptr<SurfaceOutput> make_output(platform::surface::SurfaceRegistry& registry) {
        auto created = SurfaceOutput::create(registry, kWidth, kHeight, platform::gpu::PixelFormat::bgra8);
        EXPECT_TRUE(created) << created.error();
        return created ? std::move(*created) : nullptr;
    }

    static std::shared_ptr<platform::gpu::Device> device_;
};
std::shared_ptr<platform::gpu::Device> SurfaceOutputTest::device_;

TEST_F(SurfaceOutputTest, FramesAreReadBackOnlyWhileAReaderLooks) {
    struct Case {
        const char* name;
        bool reader_looks;
        Clock::duration since_look;  // when the frames are drawn, after the look
        bool read_back;
    };
    const Case cases[] = {
        {"nobody looks", false, Clock::duration::zero(), false},
        {"a reader just looked", true, Clock::duration::zero(), true},
        {"the reader looked a while ago and still counts", true,
         platform::surface::kReaderPresenceGrace - std::chrono::seconds(1), true},
        {"the reader looked too long ago", true, platform::surface::kReaderPresenceGrace + std::chrono::seconds(1),
         false},
    };
    constexpr int kFrames = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::surface::SurfaceRegistry registry;
        auto output = make_output(registry);
        ASSERT_TRUE(output);
        std::optional<SurfaceReader> reader;
        if (c.reader_looks) {
            auto opened = SurfaceReader::open(output->id());
            ASSERT_TRUE(opened) << opened.error();
            reader.emplace(std::move(*opened));
        }
        const auto drawn_at = Clock::now() + c.since_look;
        for (int frame = 0; frame < kFrames; ++frame) output->start_copy(drawn(colour_of(frame)), drawn_at);
        EXPECT_EQ(output->readbacks_started(), c.read_back ? kFrames : 0u);
        if (!c.read_back) {
            EXPECT_EQ(output->readback_buffers_made(), 0u) << "no buffer is even made";
        }
    }
}

TEST_F(SurfaceOutputTest, AReaderGetsTheDrawnPixelsInOrderAndBuffersAreReused) {
    platform::surface::SurfaceRegistry registry;
    auto output = make_output(registry);
    ASSERT_TRUE(output);
    auto reader = SurfaceReader::open(output->id());
    ASSERT_TRUE(reader) << reader.error();

    // Two targets that take turns, as the compositor's do.
    const std::array targets{drawn(colour_of(0)), drawn(colour_of(0))};
    constexpr int kWarmUp = 4;
    constexpr int kFrames = 24;
    std::uint64_t buffers_after_warm_up = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto& target = targets[frame % 2];
        device_->clear(*target, colour_of(frame));
        output->start_copy(target, Clock::now());
        if (frame + 1 == kWarmUp) buffers_after_warm_up = output->readback_buffers_made();
    }
    output->flush();
    EXPECT_EQ(output->readbacks_started(), static_cast<std::uint64_t>(kFrames));
    EXPECT_GT(buffers_after_warm_up, 0u);
    EXPECT_EQ(output->readback_buffers_made(), buffers_after_warm_up) << "no buffer made after the ring filled";
    // Every frame reached the surface (one write each) unless it was
    // counted as skipped, and the last one drawn is what the reader sees.
    EXPECT_EQ(reader->sequence(), 2 * (kFrames - output->frames_skipped()));
    const auto seen = reader->read_pixels();
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(*seen, targets[(kFrames - 1) % 2]->read_pixels());
}

TEST_F(SurfaceOutputTest, FlushCopiesTheNewestFrameNobodyReadBack) {
    platform::surface::SurfaceRegistry registry;
    auto output = make_output(registry);
    ASSERT_TRUE(output);
    const auto first = drawn(colour_of(1));
    const auto newest = drawn(colour_of(2));
    output->start_copy(first, Clock::now());
    output->start_copy(newest, Clock::now());
    ASSERT_EQ(output->readbacks_started(), 0u);

    output->flush();
    EXPECT_EQ(output->readbacks_started(), 1u) << "only the newest frame is read back";
    auto reader = SurfaceReader::open(output->id());
    ASSERT_TRUE(reader) << reader.error();
    const auto seen = reader->read_pixels();
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(*seen, newest->read_pixels());
}

}  // namespace
}  // namespace metal_engine
