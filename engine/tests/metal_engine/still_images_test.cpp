#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine_fixture.hpp"
#include "metal_engine/image_decode_workers.hpp"
#include "platform/image/image.hpp"
#include "support/process_probe.hpp"
#include "support/wait_until.hpp"

// Still pictures through the renderer's own decode workers: queued by
// load_image, decoded off the test's thread, uploaded a few per render and
// drawn by image layers, pixels read back from the composition.

namespace metal_engine::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ImageDecodeWorkerCount, FromTheConfiguredTextAndTheCpus) {
    struct Case {
        std::optional<std::string_view> configured;
        unsigned cpus;
        std::size_t expected;
    };
    const Case cases[] = {
        {"0", 8, 1},          {"12", 8, 8},       {" 3 ", 8, 3},   {"\t5\n", 8, 5},
        {"abc", 8, 4},        {"-2", 8, 4},       {"", 3, 3},      {"3x", 1, 2},
        {std::nullopt, 10, 4}, {std::nullopt, 1, 2}, {std::nullopt, 3, 3}, {std::nullopt, 0, 2},
        {"99999999999999999999999", 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_decode_worker_count(c.configured, c.cpus), c.expected)
            << (c.configured ? std::string(*c.configured) : "(unset)") << " with " << c.cpus << " CPUs";
    }
}

// Records the page each render asks for.
struct PageRecorder final : PdfPages {
    mutable std::vector<std::uint32_t> pages;
    common::Result<PdfInfo> get_pdf_info(const std::string&) const override { return PdfInfo{8, 6}; }
    common::Result<DecodedImageData> render_pdf_page(const std::string&, std::uint32_t page_index) const override {
        pages.push_back(page_index);
        return DecodedImageData{std::vector<std::uint8_t>(4, 9), 1, 1};
    }
};

TEST(StillImageDecode, APdfPathRendersThePageTheMediaIdNames) {
    PageRecorder pdf;
    for (const char* id : {"pdfpage::deck::3", "pdfpage::deck::0", "deck", "pdfpage::deck::1"}) {
        const auto page = decode_image_to_bgra(id, "/slides/Deck.PDF", 64, pdf);
        ASSERT_TRUE(page) << id;
        EXPECT_EQ(page->order, DecodedImageData::Order::bgra) << "the PDF bridge's pixels are BGRA";
    }
    EXPECT_EQ(pdf.pages, (std::vector<std::uint32_t>{2, 0, 0, 0}));
}

class StillImages : public EngineTest {
protected:
    fs::path folder = fs::temp_directory_path() / ("orvane-still-images-" + std::to_string(::getpid()));

    void SetUp() override {
        EngineTest::SetUp();
        fs::create_directories(folder);
        auto& s = state();
        // Results of an earlier test still on the workers belong to ids
        // that are no longer pending, so they are dropped as stale.
        s.images.clear();
        s.image_dimensions.clear();
        s.pending_image_loads.clear();
        s.image_request_generations.clear();
        s.ready_image_results.clear();
        s.next_image_worker = 0;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A PNG of w x h in one RGBA colour.
    fs::path png(const std::string& name, std::array<std::uint8_t, 4> rgba, std::uint32_t w = 2, std::uint32_t h = 2) {
        std::vector<std::uint8_t> pixels;
        for (std::uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        const fs::path path = folder / name;
        EXPECT_TRUE(platform::image::write_png_file(path, {w, h, pixels}).has_value());
        return path;
    }

    ImageDecodeWorkers& workers() { return *state().image_workers; }

    // Waits (bounded) until the workers hold `count` finished pictures.
    void await_waiting(std::size_t count) {
        support::wait_until([&] { return workers().waiting_results() >= count; }, 20s);
        ASSERT_EQ(workers().waiting_results(), count);
    }
};

TEST_F(StillImages, LoadedPictureIsDrawnByAnImageLayerAndLogged) {
    LogCapture log;
    const fs::path path = png("orange.png", {255, 128, 0, 255});
    ASSERT_TRUE(engine().load_image("poster", path.string(), at(1.0)));
    // Its size is known from the header before any pixel is decoded.
    EXPECT_EQ(engine().get_media_dimensions("poster"), std::pair(2u, 2u));
    await_waiting(1);
    engine().set_layers_dual({image("L1", "poster")}, {});
    ASSERT_TRUE(render_at(1.125));
    ASSERT_TRUE(state().images.contains("poster"));
    EXPECT_FALSE(state().image_dimensions.contains("poster"));
    EXPECT_FALSE(state().pending_image_loads.contains("poster"));
    expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {255, 128, 0, 255}, 2,
                 "image layer");
    EXPECT_NE(log.text().find("[Image] Loaded: poster (2x2, 125ms)"), std::string::npos) << log.text();
    EXPECT_GE(state().pixel_buffers->kept(), 1u) << "the uploaded picture's buffer serves the next decode";
}

TEST_F(StillImages, DecodedPixelsOfEitherOrderAreDrawnInTheirColours) {
    struct Case {
        DecodedImageData::Order order;
        std::array<std::uint8_t, 4> bytes;  // of one pixel, in that order
    };
    // Orange: red 255, green 128, blue 0.
    const Case cases[] = {{DecodedImageData::Order::bgra, {0, 128, 255, 255}},
                          {DecodedImageData::Order::rgba, {255, 128, 0, 255}}};
    for (const Case& c : cases) {
        DecodedImageData data;
        for (int i = 0; i < 6; ++i) data.pixels.insert(data.pixels.end(), c.bytes.begin(), c.bytes.end());
        data.width = 3;
        data.height = 2;
        data.order = c.order;
        ASSERT_TRUE(engine().upload_decoded_image("page", std::move(data)));
        engine().set_layers_dual({image("L1", "page")}, {});
        ASSERT_TRUE(render_at(1.0));
        expect_pixel(pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2), {255, 128, 0, 255}, 2,
                     c.order == DecodedImageData::Order::bgra ? "BGRA" : "RGBA");
    }
    DecodedImageData short_rows;
    short_rows.pixels.assign(4 * 3 * 2 - 1, 0);
    short_rows.width = 3;
    short_rows.height = 2;
    const auto refused = engine().upload_decoded_image("short", std::move(short_rows));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to upload image: 23 bytes for 3x2 pixels");
    EXPECT_FALSE(state().images.contains("short"));
}

TEST_F(StillImages, DecodeFailuresAreLoggedAndLeaveNothingLoaded) {
    LogCapture log;
    const fs::path unknown = png("poster.xyz", {0, 0, 255, 255});
    fs::path not_a_picture = folder / "notes.png";
    std::ofstream(not_a_picture) << "not a picture";
    ASSERT_TRUE(engine().load_image("odd", unknown.string(), at(1.0)));
    ASSERT_TRUE(engine().load_image("text", not_a_picture.string(), at(1.0)));
    await_waiting(2);
    ASSERT_TRUE(render_at(1.0));
    ASSERT_TRUE(render_at(1.0));
    EXPECT_TRUE(state().images.empty());
    EXPECT_TRUE(state().pending_image_loads.empty());
    EXPECT_TRUE(state().image_dimensions.empty());
    EXPECT_EQ(engine().get_media_dimensions("odd"), std::nullopt);
    const std::string text = log.text();
    EXPECT_NE(text.find("[Image] Decode failed for odd: Failed to load image '" + unknown.string() +
                        "': unsupported picture format '.xyz'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Image] Decode failed for text: Failed to load image '" + not_a_picture.string() + "': "),
              std::string::npos)
        << text;
    // A later load queues it again.
    ASSERT_TRUE(engine().load_image("odd", unknown.string(), at(2.0)));
    EXPECT_TRUE(state().pending_image_loads.contains("odd"));
}

TEST_F(StillImages, PictureLargerThanTheLargestTextureIsRefusedFromItsHeader) {
    const std::uint32_t too_wide = state().max_image_side_px + 1;
    const fs::path path = png("wide.png", {1, 2, 3, 255}, too_wide, 1);
    const auto refused = engine().load_image("wide", path.string(), at(1.0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to load image '" + path.string() + "': the picture is " +
                                   std::to_string(too_wide) + "x1, larger than the largest texture (" +
                                   std::to_string(too_wide - 1) + ")");
    EXPECT_FALSE(state().pending_image_loads.contains("wide"));
    EXPECT_FALSE(state().image_dimensions.contains("wide"));
    // The worker's own check stands where the header could not be read ahead.
    const auto decoded = decode_image_to_bgra("wide", path.string(), too_wide - 1, *state().pdf_pages);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find("larger than the largest texture"), std::string::npos);
}

TEST_F(StillImages, ABurstIsUploadedAFewPicturesPerRender) {
    for (int i = 0; i < 8; ++i) {
        const std::string id = "burst" + std::to_string(i);
        ASSERT_TRUE(engine().load_image(id, png(id + ".png", {10, 20, 30, 255}).string(), at(1.0)));
    }
    await_waiting(8);
    // 8 waiting: 3 uploaded; then 5 waiting: 2; 3 waiting: 2; 1 waiting: 1.
    std::vector<std::size_t> loaded_after_each_render;
    for (int render = 0; render < 4; ++render) {
        ASSERT_TRUE(render_at(1.0 + render * 0.02));
        loaded_after_each_render.push_back(state().images.size());
    }
    EXPECT_EQ(loaded_after_each_render, (std::vector<std::size_t>{3, 5, 7, 8}));
    EXPECT_EQ(image_upload_budget(2), 1u);
}

TEST_F(StillImages, LoadsGoRoundRobinAndOneIdHasOneJob) {
    ASSERT_EQ(workers().worker_count(), 2u) << "the engine of these tests starts the default 2 workers";
    std::vector<std::size_t> next_worker;
    for (const char* id : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(engine().load_image(id, png(std::string(id) + ".png", {1, 1, 1, 255}).string(), at(1.0)));
        next_worker.push_back(state().next_image_worker);
    }
    EXPECT_EQ(next_worker, (std::vector<std::size_t>{1, 0, 1, 0}));
    // Queued again: no second job, a newer generation.
    const auto generation = engine().image_request_generation("a");
    const std::uint64_t sequence = state().pending_image_loads.at("a");
    ASSERT_TRUE(engine().load_image("a", (folder / "elsewhere.png").string(), at(1.0)));
    EXPECT_EQ(state().pending_image_loads.at("a"), sequence);
    EXPECT_GT(engine().image_request_generation("a"), generation);
    await_waiting(4);
    ASSERT_TRUE(render_at(1.0));
    ASSERT_TRUE(render_at(1.0));
    ASSERT_TRUE(render_at(1.0));
    ASSERT_EQ(state().images.size(), 4u);
    // Uploaded: nothing reloads, the generation still moves on.
    const auto uploaded_generation = engine().image_request_generation("a");
    ASSERT_TRUE(engine().load_image("a", (folder / "b.png").string(), at(2.0)));
    EXPECT_FALSE(state().pending_image_loads.contains("a"));
    EXPECT_GT(engine().image_request_generation("a"), uploaded_generation);
}

TEST_F(StillImages, AResultForAnUnloadedIdIsDroppedWithoutUsingTheBudget) {
    ASSERT_TRUE(engine().load_image("gone", png("gone.png", {9, 9, 9, 255}).string(), at(1.0)));
    engine().unload_image("gone");
    EXPECT_EQ(engine().image_request_generation("gone"), std::nullopt);
    ASSERT_TRUE(engine().load_image("kept", png("kept.png", {9, 9, 9, 255}).string(), at(1.0)));
    await_waiting(2);
    ASSERT_TRUE(render_at(1.0));
    EXPECT_FALSE(state().images.contains("gone"));
    EXPECT_TRUE(state().images.contains("kept"));
    engine().unload_image("kept");
    EXPECT_FALSE(state().images.contains("kept"));
}

TEST_F(StillImages, ALoadOf250MsIsSlowAndOneOf249IsNot) {
    LogCapture log;
    ASSERT_TRUE(engine().load_image("slow", png("slow.png", {5, 5, 5, 255}).string(), at(1.0)));
    await_waiting(1);
    engine().process_pending_image_loads(at(1.0) + 250ms);
    ASSERT_TRUE(engine().load_image("quick", png("quick.png", {5, 5, 5, 255}).string(), at(2.0)));
    await_waiting(1);
    engine().process_pending_image_loads(at(2.0) + 249ms);
    const std::string text = log.text();
    EXPECT_NE(text.find("[Image] Slow load id='slow' 2x2 total=250ms decode="), std::string::npos) << text;
    EXPECT_NE(text.find("[Image] Loaded: quick (2x2, 249ms)"), std::string::npos) << text;
}

TEST_F(StillImages, MediaDimensionsComeFromTheFirstSourceThatKnowsTheId) {
    // A clip answers for its id before its first frame, with 0x0.
    struct NoFrames final : RenderVideoSource {
        bool is_playing() const override { return false; }
        double fps() const override { return 25.0; }
        std::int8_t direction() const override { return 1; }
        std::size_t queued_frame_count() const override { return 0; }
        std::optional<double> newest_queued_frame_timestamp() const override { return std::nullopt; }
        bool cadence_lock_enabled_for_render() const override { return false; }
        std::optional<RenderVideoFrame> get_current_frame() override { return std::nullopt; }
        void set_display_fps_hint(double) override {}
        void set_video_visibility(bool) override {}
        void play() override {}
        float video_opacity() const override { return 1.0f; }
        double duration() const override { return 0.0; }
        double current_time() const override { return 0.0; }
        std::optional<ipc::DecoderMetricsInfo> decoder_metrics_snapshot() const override { return std::nullopt; }
        std::optional<double> seek_in() const override { return std::nullopt; }
        std::optional<double> seek_out() const override { return std::nullopt; }
        bool is_prores_source() const override { return false; }
        bool is_dxv_source() const override { return false; }
    };
    engine().load_video("clip", std::make_shared<NoFrames>());
    state().ndi_textures["clip"] = filled({1, 2, 3, 255}, 8, 4);
    EXPECT_EQ(engine().get_media_dimensions("clip"), std::pair(0u, 0u));
    engine().unload_video("clip");
    EXPECT_EQ(engine().get_media_dimensions("clip"), std::pair(8u, 4u));
    state().ndi_textures.erase("clip");

    // The texture slot comes before the layer managers; a manager answers
    // for ids the renderer has no slot for.
    engine().update_syphon_texture("cam", filled({1, 2, 3, 255}, 6, 2));
    LiveLayerResolutions managers;
    managers.desktop_capture = [](std::string_view id) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        if (id == "cam" || id == "desk") return std::pair(1920u, 1080u);
        return std::nullopt;
    };
    EXPECT_EQ(engine().get_media_dimensions("cam", managers), std::pair(6u, 2u));
    EXPECT_EQ(engine().get_media_dimensions("desk", managers), std::pair(1920u, 1080u));
    EXPECT_EQ(engine().get_media_dimensions("nobody", managers), std::nullopt);
    engine().remove_syphon_texture("cam");
    EXPECT_EQ(engine().get_media_dimensions("cam"), std::nullopt);
}

TEST(StillImageWorkers, JobsAndWaitingResultsAreBounded) {
    const std::size_t threads_before = ::count_threads_named("still-image-dec");
    std::mutex mutex;
    std::condition_variable changed;
    bool blocker_started = false;
    bool released = false;
    auto pool = ImageDecodeWorkers::start(1, [&](const std::string& id, const std::string&) -> common::Result<DecodedImageData> {
        if (id == "blocker") {
            std::unique_lock lock(mutex);
            blocker_started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        return DecodedImageData{{1, 2, 3, 4}, 1, 1};
    });
    ASSERT_TRUE(pool) << pool.error();
    ImageDecodeWorkers& workers = **pool;
    const auto job = [](std::string id) { return ImageLoadJob{std::move(id), "/x.png", {}, 1}; };
    ASSERT_TRUE(workers.submit(0, job("blocker")));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return blocker_started; }));
    }
    // With the worker busy, its queue takes exactly its bound.
    for (std::size_t i = 0; i < ImageDecodeWorkers::kMaxQueuedJobsPerWorker; ++i) {
        ASSERT_TRUE(workers.submit(0, job("queued" + std::to_string(i)))) << i;
    }
    const auto refused = workers.submit(0, job("one too many"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the decode queue is full (64 pictures waiting)");
    EXPECT_FALSE(workers.submit(1, job("no such worker")));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // Decoded pictures pile up only to their bound while nobody takes them.
    support::wait_until([&] { return workers.waiting_results() >= ImageDecodeWorkers::kMaxWaitingResults; }, 20s);
    std::this_thread::sleep_for(50ms);  // room for a worker that ignored the bound to add more
    EXPECT_EQ(workers.waiting_results(), ImageDecodeWorkers::kMaxWaitingResults);
    const auto taken = workers.take_results(5);
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken.front().media_id, "blocker") << "results come in the order they finished";
    support::wait_until([&] { return workers.waiting_results() >= ImageDecodeWorkers::kMaxWaitingResults; }, 20s);
    EXPECT_EQ(workers.waiting_results(), ImageDecodeWorkers::kMaxWaitingResults);
    // Ending the pool while its worker waits for room joins it at once.
    pool->reset();
    EXPECT_EQ(::await_threads_named("still-image-dec", threads_before), threads_before);
}

TEST(StillImageWorkers, PixelBuffersAreKeptForTheNextDecodeWithinTheirLimits) {
    PixelBufferPool pool;
    const auto buffer = [](std::size_t bytes) { return std::vector<std::uint8_t>(bytes, 1); };
    EXPECT_TRUE(pool.take(16).empty()) << "nothing kept yet";
    pool.give_back(buffer(100));
    pool.give_back(buffer(400));
    pool.give_back(buffer(200));  // over the count: the oldest (100) goes
    EXPECT_EQ(pool.kept(), PixelBufferPool::kMaxBuffers);
    EXPECT_TRUE(pool.take(500).empty()) << "none large enough";
    EXPECT_GE(pool.take(150).capacity(), 150u);
    EXPECT_EQ(pool.kept(), 1u);
    pool.give_back(buffer(PixelBufferPool::kMaxBytes));  // over the bytes: only the newest stays
    EXPECT_EQ(pool.kept(), 1u);
    EXPECT_EQ(pool.take(PixelBufferPool::kMaxBytes).size(), PixelBufferPool::kMaxBytes);
    pool.give_back({});
    EXPECT_EQ(pool.kept(), 0u) << "an empty buffer is not kept";
}

TEST(StillImageWorkers, EveryWorkerIsJoinedWhenTheEngineEnds) {
    const std::size_t before = ::count_threads_named("still-image-dec");
    {
        RendererSwitches switches;
        switches.image_decode_workers = 3;
        auto engine = MetalEngine::create(16, 16, std::chrono::steady_clock::now(), switches);
        ASSERT_TRUE(engine) << engine.error();
        EXPECT_EQ(::await_threads_named("still-image-dec", before + 3), before + 3);
        // A job still queued when the engine ends is dropped, not waited for.
        (void)(*engine)->load_image("late", "/nonexistent/late.png", std::chrono::steady_clock::now());
    }
    EXPECT_EQ(::await_threads_named("still-image-dec", before), before);
}

}  // namespace
}  // namespace metal_engine::testing
