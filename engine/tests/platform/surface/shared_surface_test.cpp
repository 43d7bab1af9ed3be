#include "platform/surface/shared_surface.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "surface_probe.hpp"

namespace platform::surface {
namespace {

std::vector<std::uint8_t> frame_of(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return pixels;
}

TEST(SharedSurface, AnotherProcessReadsTheFrameByIdAtTheRightPlace) {
    SurfaceRegistry surfaces;
    auto surface = SharedSurface::create(surfaces, 4, 3, SurfaceFormat::bgra8);
    ASSERT_TRUE(surface) << surface.error();
    const auto pixels = frame_of(4, 3, 11);
    ASSERT_TRUE((*surface)->write(pixels));

    const auto seen = testing::read_surface_in_child(SURFACE_READER_HELPER, (*surface)->id(), 2, 1);
    ASSERT_TRUE(seen);
    const std::size_t at = (1 * 4 + 2) * 4;
    EXPECT_EQ(*seen, "4 3 " + std::to_string(pixels[at]) + " " + std::to_string(pixels[at + 1]) + " " +
                         std::to_string(pixels[at + 2]) + " " + std::to_string(pixels[at + 3]));
}

TEST(SharedSurface, SegmentIsPrivateToTheUserAndCountsFrames) {
    SurfaceRegistry surfaces;
    auto surface = SharedSurface::create(surfaces, 2, 2, SurfaceFormat::rgba16f);
    ASSERT_TRUE(surface) << surface.error();
    struct stat status {};
    const int fd = ::shm_open(surface_name((*surface)->id()).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &status), 0);
    ::close(fd);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ((*surface)->info().bytes_per_row, 2u * 8u);

    auto reader = SurfaceReader::open((*surface)->id());
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_FALSE(reader->read_pixels()) << "no frame written yet";
    std::vector<std::uint8_t> frame(2 * 2 * 8, 5);
    ASSERT_TRUE((*surface)->write(frame));
    ASSERT_TRUE((*surface)->write(frame));
    EXPECT_EQ(reader->sequence(), 4u);
    EXPECT_EQ(*reader->read_pixels(), frame);
}

TEST(SharedSurface, WrongSizedFrameIsRefusedAndThePreviousFrameStays) {
    SurfaceRegistry surfaces;
    auto surface = SharedSurface::create(surfaces, 2, 2, SurfaceFormat::bgra8);
    ASSERT_TRUE(surface);
    const auto good = frame_of(2, 2, 1);
    ASSERT_TRUE((*surface)->write(good));
    EXPECT_FALSE((*surface)->write(std::vector<std::uint8_t>(3)));
    auto reader = SurfaceReader::open((*surface)->id());
    ASSERT_TRUE(reader);
    EXPECT_EQ(*reader->read_pixels(), good);
}

TEST(SharedSurface, TheOwnerSeesAReaderWhileItsLookIsRecent) {
    using Clock = std::chrono::steady_clock;
    enum class Looker { nobody, this_process, another_process };
    struct Case {
        const char* name;
        Looker looker;
    };
    const Case cases[] = {
        {"nobody looked", Looker::nobody},
        {"a reader in this process", Looker::this_process},
        {"a reader in another process", Looker::another_process},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceRegistry surfaces;
        auto surface = SharedSurface::create(surfaces, 2, 2, SurfaceFormat::bgra8);
        ASSERT_TRUE(surface) << surface.error();
        ASSERT_TRUE((*surface)->write(frame_of(2, 2, 3)));
        const auto before_look = Clock::now();
        if (c.looker == Looker::this_process) {
            ASSERT_TRUE(SurfaceReader::open((*surface)->id()));
        } else if (c.looker == Looker::another_process) {
            ASSERT_TRUE(testing::read_surface_in_child(SURFACE_READER_HELPER, (*surface)->id(), 0, 0));
        }
        const auto after_look = Clock::now();
        const bool looked = c.looker != Looker::nobody;
        EXPECT_EQ((*surface)->has_reader(after_look), looked);
        // The look lies between the two clock readings.
        EXPECT_EQ((*surface)->has_reader(before_look + kReaderPresenceGrace - std::chrono::milliseconds(1)), looked);
        EXPECT_FALSE((*surface)->has_reader(after_look + kReaderPresenceGrace)) << "a look long ago no longer counts";
    }
}

TEST(SharedSurface, AReturningReaderWaitsForTheFrameAfterTheOneLeftBehind) {
    using Clock = std::chrono::steady_clock;
    SurfaceRegistry surfaces;
    auto created = SharedSurface::create(surfaces, 2, 2, SurfaceFormat::bgra8);
    ASSERT_TRUE(created) << created.error();
    SharedSurface& surface = **created;
    const auto left_behind = frame_of(2, 2, 1);
    const auto fresh = frame_of(2, 2, 2);
    ASSERT_TRUE(surface.write(left_behind));
    auto reader = SurfaceReader::open(surface.id());
    ASSERT_TRUE(reader) << reader.error();
    const auto opened = Clock::now();
    // The owner drew on while nobody looked.
    surface.mark_behind();

    // The owner copies its next frame in once it sees the reader look again
    // (a look after `opened`: the one the read makes).
    std::thread owner([&] {
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        while (!surface.has_reader(opened + kReaderPresenceGrace) && Clock::now() < give_up) {
            std::this_thread::yield();
        }
        surface.write(fresh);
    });
    const auto seen = reader->read_pixels();
    owner.join();
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(*seen, fresh);
}

TEST(SharedSurface, ZeroSizeAndUnknownIdsFail) {
    SurfaceRegistry surfaces;
    EXPECT_FALSE(SharedSurface::create(surfaces, 0, 4, SurfaceFormat::bgra8));
    EXPECT_FALSE(SurfaceReader::open(0xFFFFFFF0u));
}

TEST(SharedSurface, DroppedSurfaceStaysReadableUntilUnlinked) {
    SurfaceRegistry surfaces;
    std::uint32_t id = 0;
    {
        auto surface = SharedSurface::create(surfaces, 2, 2, SurfaceFormat::bgra8);
        ASSERT_TRUE(surface);
        id = (*surface)->id();
    }
    EXPECT_TRUE(SurfaceReader::open(id)) << "a reader that just learnt the id can still open it";
    surfaces.unlink_all();
    EXPECT_FALSE(SurfaceReader::open(id));
    EXPECT_EQ(surfaces.linked_count(), 0u);
}

TEST(SharedSurface, TheRegistryUnlinksItsSegmentsWhenItEnds) {
    std::uint32_t id = 0;
    auto registry = std::make_unique<SurfaceRegistry>();
    auto surface = SharedSurface::create(*registry, 2, 2, SurfaceFormat::bgra8);
    ASSERT_TRUE(surface);
    id = (*surface)->id();
    EXPECT_EQ(registry->linked_count(), 1u);
    registry.reset();
    EXPECT_FALSE(SurfaceReader::open(id));
    // A surface that outlives its registry still ends cleanly.
    surface->reset();
}

}  // namespace
}  // namespace platform::surface
