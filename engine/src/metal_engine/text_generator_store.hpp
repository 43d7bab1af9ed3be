#pragma once
// The renderer's store of text generators, shared by text and timer layers
// and keyed "text:" or "timer:" + scope + ":" + bus + ":" + layer id, with
// the raster size of a layer and the pruning of generators no frame uses.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "metal_engine/text_generator.hpp"

namespace metal_engine {

using TextGeneratorStore = std::unordered_map<std::string, TextGenerator>;
using TextGeneratorLastUse = std::unordered_map<std::string, std::chrono::steady_clock::time_point>;

// How new generators rasterise: on the worker when asynchronous, else at once.
struct TextRasterSetup {
    bool async = false;
    TextRasterWorker* worker = nullptr;
};

// At least 1x1, at most 1920x1080.
std::pair<std::uint32_t, std::uint32_t> text_render_target_size(std::uint32_t width, std::uint32_t height);

// The store's generator for the key, made on first use and otherwise brought
// to this size and configuration (each a no-op when unchanged).
TextGenerator& get_text_generator_with_key_from_store(TextGeneratorStore& store,
                                                       const std::shared_ptr<MetalDevice>& device,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const std::string& key, TextConfig config,
                                                       std::chrono::steady_clock::time_point now,
                                                       const TextRasterSetup& raster);

// What a timer generator draws: the timer's text and colour at the wall-clock
// instant, its font and layout, and no timeline of its own.
TextConfig timer_text_config(const sources::Timer& timer, std::int64_t now_unix_ms);

struct TextTextureInfo {
    platform::gpu::TexturePtr texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The timer's current raster; none until its generator has one.
std::optional<TextTextureInfo> get_timer_texture_info_from_store(TextGeneratorStore& store,
                                                                 const std::shared_ptr<MetalDevice>& device,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 const std::string& key, const sources::Timer& timer,
                                                                 std::int64_t now_unix_ms,
                                                                 std::chrono::steady_clock::time_point now,
                                                                 const TextRasterSetup& raster);

// Marks the frame's keys used now and drops generators unused for over 2 s
// (or never marked), with their last-use records.
void prune_unused_text_generators(TextGeneratorStore& store, TextGeneratorLastUse& last_used,
                                  const std::unordered_set<std::string>& used_keys,
                                  std::chrono::steady_clock::time_point now);

}  // namespace metal_engine
