#include <thread>

#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Calls texture() until the job in flight has come back (no sleeping: the
// worker is polled, with a deadline).
void until_collected(TextGenerator& generator, Clock::time_point now) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (generator.job_in_flight() && Clock::now() < deadline) {
        std::this_thread::yield();
        generator.texture(now);
        if (!generator.job_in_flight()) return;
    }
}

TextConfig words(std::string text) {
    TextConfig config;
    config.text = std::move(text);
    config.font_size = 20.0f;
    return config;
}

TEST(TextRasterAsyncTest, FlagAcceptsTheUsualWordsOnly) {
    const std::vector<std::pair<const char*, bool>> cases{{nullptr, false}, {"1", true},    {" YES ", true},
                                                          {"On", true},     {"true", true}, {"2", false},
                                                          {"off", false},   {"", false},    {"\xff", false}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(parse_text_raster_async(value), expected) << (value ? value : "unset");
    }
}

class TextRasterWorkerTest : public EngineTest {};

TEST_F(TextRasterWorkerTest, WorkerRasterArrivesOnALaterCallAndChangesMeanwhileCostOneMoreJob) {
    const auto now = Clock::now();
    TextRasterWorker worker;
    TextGenerator generator(engine().shared_device(), 64, 36, words("first"), now);
    generator.set_raster_worker(&worker);
    generator.set_raster_async(true);
    EXPECT_FALSE(generator.texture(now));  // submitted, nothing to show yet
    EXPECT_TRUE(generator.job_in_flight());
    EXPECT_EQ(generator.raster_count(), 1u);

    for (const char* text : {"second", "third", "fourth"}) {
        generator.update_config(words(text));
        generator.texture(now);
    }
    EXPECT_EQ(generator.raster_count(), 1u);  // still one job in flight
    until_collected(generator, now);
    ASSERT_FALSE(generator.job_in_flight());
    EXPECT_TRUE(generator.texture(now));  // first result uploaded, one more job for the latest text
    EXPECT_EQ(generator.raster_count(), 2u);
    until_collected(generator, now);
    generator.texture(now);
    EXPECT_EQ(generator.raster_count(), 2u);
    EXPECT_FALSE(generator.dirty());
}

TEST_F(TextRasterWorkerTest, ResultOfAnOlderSizeIsNotUploaded) {
    const auto now = Clock::now();
    TextRasterWorker worker;
    TextGenerator generator(engine().shared_device(), 64, 36, words("sized"), now);
    generator.set_raster_worker(&worker);
    generator.set_raster_async(true);
    generator.texture(now);
    generator.resize(80, 40);
    until_collected(generator, now);
    // The 64x36 result was dropped; the next job draws at 80x40.
    auto texture = generator.texture(now);
    until_collected(generator, now);
    texture = generator.texture(now);
    ASSERT_TRUE(texture);
    EXPECT_EQ((*texture)->width(), 80u);
    EXPECT_EQ(generator.raster_count(), 2u);
}

}  // namespace
}  // namespace metal_engine::testing
