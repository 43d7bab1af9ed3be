#pragma once
// The real engine binary, headless, at a 640x360 composition and 30 fps,
// with a temporary HOME and free loopback ports, and what the frame-loop
// tests read from it: replies and events on its control connection and the
// pixels of its shared program surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "headless_engine.hpp"
#include "platform/surface/shared_surface.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"
#include "support/wait_until.hpp"

namespace bringup {

using namespace std::chrono_literals;

inline constexpr double kTargetFps = 30.0;
inline const std::filesystem::path kSurfacesFile = "/tmp/veltrane_surfaces.txt";

// The frame-loop tests' engine: a 640x360 composition at kTargetFps.
struct RunningEngine : HeadlessEngine {
    explicit RunningEngine(std::map<std::string, std::optional<std::string>> extra_env = {})
        : HeadlessEngine(small_composition(kTargetFps, 640, 360), {}, std::move(extra_env)) {}
};

inline bool is_event(const nlohmann::json& value, std::string_view name) {
    return value.is_object() && value.value("event", "") == name;
}

// Surface ids the engine announced, in the order it made them.
inline std::vector<std::uint32_t> announced_surface_ids(const EngineProcess& process) {
    std::vector<std::uint32_t> ids;
    const std::string text = process.out() + process.err();
    constexpr std::string_view kMark = "[IOSurface] Surface ID: ";
    for (auto at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) {
        ids.push_back(static_cast<std::uint32_t>(std::strtoul(text.c_str() + at + kMark.size(), nullptr, 10)));
    }
    return ids;
}

// The program surface named in the shared surface file. Engines started in
// parallel by other tests write the same file, so an id this engine did not
// announce is not taken; once the file stays foreign the engine's first
// surface (the program composition is made first) is used instead.
inline std::optional<std::uint32_t> await_program_surface_id(const EngineProcess& process) {
    std::optional<std::chrono::steady_clock::time_point> surfaces_made;
    std::optional<std::uint32_t> found;
    support::wait_until(
        [&] {
            const std::vector<std::uint32_t> ours = announced_surface_ids(process);
            std::ifstream file(kSurfacesFile);
            std::string line;
            std::uint32_t pgm_id = 0;
            if (std::getline(file, line) && std::sscanf(line.c_str(), "%u,", &pgm_id) == 1 &&
                std::find(ours.begin(), ours.end(), pgm_id) != ours.end()) {
                found = pgm_id;
                return true;
            }
            if (ours.size() >= 3 && !surfaces_made) {
                surfaces_made = std::chrono::steady_clock::now();
            }
            // The first tick writes the file well within this.
            if (surfaces_made && std::chrono::steady_clock::now() - *surfaces_made > 3s) {
                found = ours.front();
                return true;
            }
            return false;
        },
        20s, 10ms);
    return found;
}

// BGRA bytes of the surface at a fraction of its width and height.
inline std::optional<std::array<std::uint8_t, 4>> surface_pixel(std::uint32_t surface_id, double x_fraction,
                                                                double y_fraction) {
    auto reader = platform::surface::SurfaceReader::open(surface_id);
    if (!reader || reader->info().format != platform::surface::SurfaceFormat::bgra8) {
        return std::nullopt;
    }
    auto pixels = reader->read_pixels();
    if (!pixels) {
        return std::nullopt;
    }
    const auto& info = reader->info();
    const auto x = static_cast<std::size_t>(info.width * x_fraction);
    const auto y = static_cast<std::size_t>(info.height * y_fraction);
    const std::size_t at = y * info.bytes_per_row + x * 4;
    if (at + 4 > pixels->size()) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 4>{(*pixels)[at], (*pixels)[at + 1], (*pixels)[at + 2], (*pixels)[at + 3]};
}

inline std::optional<std::array<std::uint8_t, 4>> centre_pixel(std::uint32_t surface_id) {
    return surface_pixel(surface_id, 0.5, 0.5);
}

}  // namespace bringup
