// The layer compositor beside a bare OpenGL program doing the same work on
// the same context in the same run: 1, 4 and 8 full-screen layers at 1080p
// and 720p, from solid, BGRA and NV12 sources, in normal, add, screen and
// overlay blending. Both sides upload their pictures every frame and read the
// result back as the engine does; programs are compiled and warmed up before
// timing, and the two sides alternate rounds so machine load hits both.
//
// Per case: engine ms/frame, reference ms/frame, and reference ÷ engine
// (1 means the compositor costs what the bare program costs).
// OV_COMPOSITOR_ROUNDS (default 3) and OV_COMPOSITOR_FRAMES (frames per
// round, default 2) shorten or lengthen it; --benchmark_filter picks cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_gl_compositor.hpp"
#include "metal_engine/metal_compositor.hpp"

namespace {

using bench_support::BareGlCompositor;
using bench_support::BlendKind;
using bench_support::SourceKind;
using Clock = std::chrono::steady_clock;

int env_count(const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int parsed = value != nullptr ? std::atoi(value) : 0;
    return parsed > 0 ? parsed : fallback;
}

struct Case {
    std::uint32_t width;
    std::uint32_t height;
    int layers;
    SourceKind source;
    BlendKind blend;
};

metal_engine::BlendMode engine_mode(BlendKind blend) {
    switch (blend) {
        case BlendKind::normal: return metal_engine::BlendMode::Normal;
        case BlendKind::add: return metal_engine::BlendMode::Add;
        case BlendKind::screen: return metal_engine::BlendMode::Screen;
        case BlendKind::overlay: return metal_engine::BlendMode::Overlay;
    }
    return metal_engine::BlendMode::Normal;
}

// Pictures that differ per layer, so no upload can be skipped as a repeat.
bench_support::SourcePictures make_pictures(const Case& c) {
    bench_support::SourcePictures pictures{c.width, c.height, {}, {}, {}};
    const std::size_t pixels = std::size_t{c.width} * c.height;
    for (int layer = 0; layer < c.layers; ++layer) {
        const auto shade = static_cast<std::uint8_t>(40 + 25 * layer);
        if (c.source == SourceKind::rgba) {
            std::vector<std::uint8_t> bgra(pixels * 4);
            for (std::size_t i = 0; i < pixels; ++i) {
                bgra[4 * i] = static_cast<std::uint8_t>(i + shade);
                bgra[4 * i + 1] = shade;
                bgra[4 * i + 2] = static_cast<std::uint8_t>(i / c.width);
                bgra[4 * i + 3] = 255;
            }
            pictures.bgra.push_back(std::move(bgra));
        } else if (c.source == SourceKind::nv12) {
            std::vector<std::uint8_t> luma(pixels);
            for (std::size_t i = 0; i < pixels; ++i) luma[i] = static_cast<std::uint8_t>(16 + (i + shade) % 219);
            pictures.luma.push_back(std::move(luma));
            pictures.chroma.emplace_back(pixels / 2, shade);
        }
    }
    return pictures;
}

std::shared_ptr<metal_engine::MetalDevice>& shared_device() {
    static auto device = [] {
        auto created = metal_engine::MetalDevice::create();
        return created ? *created : std::shared_ptr<metal_engine::MetalDevice>{};
    }();
    return device;
}

// The engine's side: its compositor with its own textures, uploaded through
// the GPU layer as decoded frames are.
class EngineSide {
public:
    EngineSide(metal_engine::MetalDevice& device, std::unique_ptr<metal_engine::MetalCompositor> compositor,
               const Case& c)
        : device_(device), compositor_(std::move(compositor)), source_(c.source) {
        static constexpr metal_engine::Rgba kSolid[4] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
        for (int index = 0; index < c.layers; ++index) {
            metal_engine::CompositorLayer layer;
            layer.opacity = index == 0 ? 1.0f : 0.5f;
            layer.blend_mode = engine_mode(c.blend);
            layer.content_width = c.width;
            layer.content_height = c.height;
            if (c.source == SourceKind::solid) {
                layer.content = metal_engine::content::Solid{kSolid[index % 4]};
            } else if (c.source == SourceKind::rgba) {
                auto texture = platform::gpu::Texture::create(device.device(), c.width, c.height,
                                                              platform::gpu::PixelFormat::bgra8);
                planes_.push_back(*texture);
                layer.content = metal_engine::content::Texture{*texture};
            } else {
                auto luma = platform::gpu::Texture::create(device.device(), c.width, c.height,
                                                           platform::gpu::PixelFormat::r8);
                auto chroma = platform::gpu::Texture::create(device.device(), c.width / 2, c.height / 2,
                                                             platform::gpu::PixelFormat::rg8);
                planes_.push_back(*luma);
                planes_.push_back(*chroma);
                layer.content = metal_engine::content::VideoNv12{*luma, *chroma};
                layer.transfer = metal_engine::TransferCode::Bt709;
                layer.yuv_bit_depth = 8;
            }
            layers_.push_back(std::move(layer));
        }
    }

    void frame(const bench_support::SourcePictures& pictures) {
        for (std::size_t index = 0; index < layers_.size(); ++index) {
            if (source_ == SourceKind::rgba) {
                planes_[index]->upload(pictures.bgra[index]);
            } else if (source_ == SourceKind::nv12) {
                planes_[2 * index]->upload(pictures.luma[index]);
                planes_[2 * index + 1]->upload(pictures.chroma[index]);
            }
        }
        auto done = compositor_->composite(layers_, 0.0f);
        benchmark::DoNotOptimize(done);
    }

    void drain() {
        compositor_->flush_shared_surface();
        device_.device().finish();
    }

private:
    metal_engine::MetalDevice& device_;
    std::unique_ptr<metal_engine::MetalCompositor> compositor_;
    SourceKind source_;
    std::vector<platform::gpu::TexturePtr> planes_;
    std::vector<metal_engine::CompositorLayer> layers_;
};

template <typename Side>
double timed_round(Side& side, const bench_support::SourcePictures& pictures, int frames) {
    const auto started = Clock::now();
    for (int frame = 0; frame < frames; ++frame) side.frame(pictures);
    side.drain();
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

void run_case(benchmark::State& state, Case c) {
    auto& device = shared_device();
    if (!device) {
        state.SkipWithError("no GPU device");
        return;
    }
    auto compositor = metal_engine::MetalCompositor::create(device, c.width, c.height);
    if (!compositor) {
        state.SkipWithError(compositor.error().c_str());
        return;
    }
    const auto pictures = make_pictures(c);
    EngineSide engine(*device, std::move(*compositor), c);
    BareGlCompositor reference(c.width, c.height, c.source, c.blend, c.layers);
    const int rounds = env_count("OV_COMPOSITOR_ROUNDS", 3);
    const int frames = env_count("OV_COMPOSITOR_FRAMES", 2);
    // One untimed frame each: a software GPU builds its shader code at the
    // first draw with a given state, not at link time.
    timed_round(engine, pictures, 1);
    timed_round(reference, pictures, 1);
    BareGlCompositor::restore_engine_state();
    double engine_ms = 0.0;
    double reference_ms = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            engine_ms += timed_round(engine, pictures, frames);
            reference_ms += timed_round(reference, pictures, frames);
            BareGlCompositor::restore_engine_state();
        }
    }
    const double total = static_cast<double>(state.iterations()) * rounds * frames;
    engine_ms /= total;
    reference_ms /= total;
    const double ratio = engine_ms > 0.0 ? reference_ms / engine_ms : 0.0;
    state.SetIterationTime(engine_ms / 1000.0);
    state.counters["engine_ms"] = engine_ms;
    state.counters["reference_ms"] = reference_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(device->device().renderer_name());
    std::printf("%ux%u %d layer%s %-5s %-7s engine %8.2f ms/frame  reference %8.2f ms/frame  ratio %.3f\n", c.width,
                c.height, c.layers, c.layers == 1 ? " " : "s", bench_support::name(c.source),
                bench_support::name(c.blend), engine_ms, reference_ms, ratio);
    std::fflush(stdout);
}

// Every source in normal blending at every size and layer count; the other
// blend modes on four BGRA layers at both sizes.
std::vector<Case> cases() {
    std::vector<Case> list;
    for (const auto& [width, height] : {std::pair{1920u, 1080u}, std::pair{1280u, 720u}}) {
        for (const auto source : {SourceKind::solid, SourceKind::rgba, SourceKind::nv12}) {
            for (const int layers : {1, 4, 8}) list.push_back({width, height, layers, source, BlendKind::normal});
        }
        for (const auto blend : {BlendKind::add, BlendKind::screen, BlendKind::overlay}) {
            list.push_back({width, height, 4, SourceKind::rgba, blend});
        }
    }
    return list;
}

const bool registered = [] {
    for (const Case& c : cases()) {
        const std::string name = "BM_Composite/" + std::to_string(c.height) + "p/" + std::to_string(c.layers) +
                                 "/" + bench_support::name(c.source) + "/" + bench_support::name(c.blend);
        benchmark::RegisterBenchmark(name.c_str(), run_case, c)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
