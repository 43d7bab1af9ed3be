// A 3840x2160 PNG from the file to a texture a layer can draw, the way the
// engine loads it: load_image reads the header, a decode worker decodes it
// into a kept pixel buffer, and the render thread uploads it through the
// pixel-unpack buffer (waited for, so the GPU's copy is inside the timing).
// Beside it, a bare OpenImageIO read of the same file into 8-bit RGBA on
// this thread.
//
// Prints milliseconds per picture for each side and engine ÷ bare as the
// median of the rounds' ratios, the sides alternating and each going first
// in turn. OV_STILL_IMAGE_ROUNDS sets the rounds (default 9).
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "metal_engine/metal_engine.hpp"
#include "platform/image/image.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

int rounds_from_env() {
    const char* text = std::getenv("OV_STILL_IMAGE_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 9;
}

// Smooth gradients with some texture, so the file compresses like a photo
// rather than like a flat colour.
fs::path make_picture() {
    const fs::path path = fs::temp_directory_path() / "orvane-bench-still-3840x2160.png";
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / kWidth + (noise >> 29));
            p[1] = static_cast<std::uint8_t>(y * 255 / kHeight + (noise >> 30));
            p[2] = static_cast<std::uint8_t>((x + y) / 24);
            p[3] = 255;
        }
    }
    if (!platform::image::write_png_file(path, {kWidth, kHeight, pixels})) return {};
    return path;
}

double bare_read_ms(const fs::path& path) {
    const auto started = Clock::now();
    auto input = OIIO::ImageInput::open(path.string());
    if (!input) return -1.0;
    const OIIO::ImageSpec& spec = input->spec();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(spec.width) * spec.height * 4);
    if (!input->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, rgba.data())) return -1.0;
    input->close();
    benchmark::DoNotOptimize(rgba.data());
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

double engine_load_ms(metal_engine::MetalEngine& engine, const fs::path& path, int round) {
    const std::string id = "bench" + std::to_string(round);
    const auto started = Clock::now();
    if (!engine.load_image(id, path.string(), started)) return -1.0;
    // What the renders do: take the worker's result as soon as it is there.
    while (!engine.loaded_image(id)) {
        engine.process_pending_image_loads(Clock::now());
        // A failed decode forgets the size it knew from the header.
        if (!engine.loaded_image(id) && !engine.get_media_dimensions(id)) return -1.0;
        // Renders come at frame intervals; a millisecond keeps this thread
        // from competing with the worker for a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.metal_device().device().finish();
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    engine.unload_image(id);
    return elapsed;
}

// The render thread's part alone: texture, pixel-unpack copy, GPU done.
double upload_only_ms(metal_engine::MetalEngine& engine) {
    metal_engine::DecodedImageData data;
    data.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 128);
    data.width = kWidth;
    data.height = kHeight;
    data.order = metal_engine::DecodedImageData::Order::rgba;
    const auto started = Clock::now();
    if (!engine.upload_decoded_image("upload-only", std::move(data))) return -1.0;
    engine.metal_device().device().finish();
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    engine.unload_image("upload-only");
    return elapsed;
}

void BM_StillImage4kToTexture(benchmark::State& state) {
    const fs::path path = make_picture();
    if (path.empty()) {
        state.SkipWithError("could not write the picture");
        return;
    }
    auto created = metal_engine::MetalEngine::create(64, 36, Clock::now());
    if (!created) {
        state.SkipWithError(created.error().c_str());
        return;
    }
    metal_engine::MetalEngine& engine = **created;
    const int rounds = rounds_from_env();
    // Untimed: the file into the page cache, the upload buffer made.
    bare_read_ms(path);
    engine_load_ms(engine, path, -1);
    std::vector<double> ratios;
    double engine_total = 0.0;
    double bare_total = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            double engine_ms = 0.0;
            double bare_ms = 0.0;
            if (round % 2 == 0) {
                engine_ms = engine_load_ms(engine, path, round);
                bare_ms = bare_read_ms(path);
            } else {
                bare_ms = bare_read_ms(path);
                engine_ms = engine_load_ms(engine, path, round);
            }
            if (engine_ms < 0.0 || bare_ms < 0.0) {
                state.SkipWithError("a load failed");
                return;
            }
            ratios.push_back(engine_ms / bare_ms);
            engine_total += engine_ms;
            bare_total += bare_ms;
        }
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("[Still image] 3840x2160 PNG, %d rounds per side:\n", rounds);
    std::printf("  engine (header, worker decode, PBO upload):           %.1f ms/picture\n", engine_total / rounds);
    std::printf("  bare OpenImageIO read to RGBA:                        %.1f ms/picture\n", bare_total / rounds);
    std::printf("  of which the render thread's upload alone:            %.1f ms/picture\n", upload_only_ms(engine));
    std::printf("  engine ÷ bare (median of rounds): %.3f (target ≤ 1.2)\n", median);
    state.counters["ratio"] = median;
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

BENCHMARK(BM_StillImage4kToTexture)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
