#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "running_engine.hpp"
#include "support/wait_until.hpp"

// Layers built over the control connection and read back from the program
// surface of the real engine: a cut-and-fill layer, an animated layer, a
// countdown timer and text laid out on the raster worker.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
using nlohmann::json;
using support::LineClient;

json add_to_program(json source, json patch = nullptr) {
    return {{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pgm"}, {"source", std::move(source)},
            {"patch", std::move(patch)}};
}

json solid(double r, double g, double b) {
    return {{"type", "solid"}, {"color", {r, g, b, 1.0}}};
}

// BGRA of the program surface at a point, as colour names the test expects.
enum class Colour { red, green, blue, other };
std::optional<Colour> colour_at(std::uint32_t surface_id, double x, double y) {
    const auto pixel = surface_pixel(surface_id, x, y);
    if (!pixel) return std::nullopt;
    const auto [b, g, r, a] = *pixel;
    auto high = [](std::uint8_t v) { return v > 240; };
    auto low = [](std::uint8_t v) { return v < 15; };
    if (high(r) && low(g) && low(b)) return Colour::red;
    if (low(r) && high(g) && low(b)) return Colour::green;
    if (low(r) && low(g) && high(b)) return Colour::blue;
    return Colour::other;
}

// Blue below; a white diamond that only serves as the mask of the red layer
// above it; a small green square that its animation moves to the right.
TEST(LayerRender, ACutAndFillLayerAndAnAnimatedLayerOnTheProgram) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    EXPECT_EQ(send_command(client, add_to_program(solid(0, 0, 1)), 1).value("type", ""), "layer_added");
    const json diamond = {{"type", "shape"},
                          {"shape", "diamond"},
                          {"fill_color", {1.0, 1.0, 1.0, 1.0}},
                          {"stroke_color", {1.0, 1.0, 1.0, 1.0}},
                          {"stroke_width", 0.0}};
    const json mask_added = send_command(client, add_to_program(diamond), 2);
    ASSERT_EQ(mask_added.value("type", ""), "layer_added") << mask_added.dump();
    const std::string mask_id = mask_added.value("layer_id", "");
    ASSERT_FALSE(mask_id.empty()) << mask_added.dump();
    EXPECT_EQ(send_command(client,
                           add_to_program(solid(1, 0, 0), {{"blend_mode", "cut_fill"}, {"cut_fill_mask_layer_id", mask_id}}),
                           3)
                  .value("type", ""),
              "layer_added");
    // Held at 0.625 of the range -2..2, that is at x = 0.5 in half-widths:
    // the square's centre lands at three quarters of the width.
    const json held = {{"enabled", true}, {"range_in", 0.625}, {"range_out", 0.625}, {"amount", 1.0}};
    EXPECT_EQ(send_command(client,
                           add_to_program(solid(0, 1, 0), {{"transform", {{"scale", {0.25, 0.25}}}},
                                                           {"parameter_animations", {{"transform.position.x", held}}}}),
                           4)
                  .value("type", ""),
              "layer_added");

    struct Point {
        const char* what;
        double x;
        double y;
        Colour expected;
    };
    const Point points[] = {
        {"centre: the fill inside the diamond", 0.5, 0.5, Colour::red},
        {"inside the mask's rectangle, outside the diamond", 0.875, 0.875, Colour::blue},
        {"left inside the diamond", 0.25, 0.5, Colour::red},
        {"the animated square, moved right", 0.75, 0.5, Colour::green},
    };
    std::optional<Colour> seen[std::size(points)];
    const bool all_seen = support::wait_until(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < std::size(points); ++i) {
                seen[i] = colour_at(*pgm_id, points[i].x, points[i].y);
                all = all && seen[i] == points[i].expected;
            }
            return all;
        },
        15s, 20ms);
    for (std::size_t i = 0; i < std::size(points); ++i) {
        EXPECT_EQ(seen[i], points[i].expected) << points[i].what;
    }
    EXPECT_TRUE(all_seen);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

// Counts the surface's pixels by colour: critical red, and the white or
// yellow a countdown shows before it nears its end.
struct InkCount {
    int red = 0;
    int white_or_yellow = 0;
};
std::optional<InkCount> count_ink(std::uint32_t surface_id) {
    auto reader = platform::surface::SurfaceReader::open(surface_id);
    if (!reader) return std::nullopt;
    auto pixels = reader->read_pixels();
    if (!pixels) return std::nullopt;
    InkCount count;
    const auto& info = reader->info();
    for (std::size_t y = 0; y < info.height; ++y) {
        for (std::size_t x = 0; x < info.width; ++x) {
            const std::size_t at = y * info.bytes_per_row + x * 4;
            const auto b = (*pixels)[at], g = (*pixels)[at + 1], r = (*pixels)[at + 2];
            if (r > 240 && g < 15 && b < 15) ++count.red;
            if (r > 240 && g > 240) ++count.white_or_yellow;
        }
    }
    return count;
}

// A stopped countdown with one second left, below its critical threshold:
// its digits are drawn in the critical colour, none in the plain or warning one.
TEST(LayerRender, ACountdownNearItsEndIsDrawnInItsCriticalColour) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);
    const json timer = {{"type", "timer"},
                        {"mode", "countdown"},
                        {"duration_seconds", 20.0},
                        {"elapsed_seconds", 19.0},
                        {"running", false},
                        {"show_hours", false},
                        {"font_family", "DejaVu Sans"},
                        {"font_size", 120.0},
                        {"padding", 0.0},
                        {"text_color", {1.0, 1.0, 1.0, 1.0}},
                        {"warning_text_color", {1.0, 1.0, 0.0, 1.0}},
                        {"critical_text_color", {1.0, 0.0, 0.0, 1.0}},
                        {"background_color", {0.0, 0.0, 0.0, 0.0}},
                        {"warning_colors_enabled", true},
                        {"warning_threshold_seconds", 10.0},
                        {"critical_threshold_seconds", 3.0}};
    EXPECT_EQ(send_command(client, add_to_program(timer), 1).value("type", ""), "layer_added");
    std::optional<InkCount> ink;
    support::wait_until(
        [&] {
            ink = count_ink(*pgm_id);
            return ink && ink->red > 100;
        },
        15s, 20ms);
    ASSERT_TRUE(ink.has_value());
    EXPECT_GT(ink->red, 100);
    EXPECT_EQ(ink->white_or_yellow, 0);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

// Names of the engine's threads as the system shows them (at most 15 bytes).
std::vector<std::string> thread_names(pid_t pid) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && it != end; it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// With asynchronous rasterising switched on, a text layer's glyphs are laid
// out by the raster worker and reach the program: white letters with the
// composition showing between them (not the plain box drawn meanwhile).
TEST(LayerRender, TextLaidOutOnTheRasterWorkerReachesTheProgram) {
    RunningEngine engine(std::map<std::string, std::optional<std::string>>{{"OV_TEXT_RASTER_ASYNC", "1"}});
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);
    const json text = {{"type", "text"},
                       {"text", "WWWW"},
                       {"font_family", "DejaVu Sans"},
                       {"font_size", 120.0},
                       {"font_weight", "bold"},
                       {"text_color", {1.0, 1.0, 1.0, 1.0}},
                       {"background_color", {0.0, 0.0, 0.0, 0.0}},
                       {"alignment", "center"},
                       {"line_spacing", 1.0},
                       {"padding", 0.0}};
    EXPECT_EQ(send_command(client, add_to_program(text), 1).value("type", ""), "layer_added");

    int white = 0;
    int dark = 0;
    support::wait_until(
        [&] {
            auto reader = platform::surface::SurfaceReader::open(*pgm_id);
            if (!reader) return false;
            auto pixels = reader->read_pixels();
            if (!pixels) return false;
            white = dark = 0;
            const auto& info = reader->info();
            for (std::size_t y = 0; y < info.height; ++y) {
                for (std::size_t x = 0; x < info.width; ++x) {
                    const std::size_t at = y * info.bytes_per_row + x * 4;
                    const int level = (*pixels)[at + 2];
                    if (level > 240) ++white;
                    if (level < 15) ++dark;
                }
            }
            return white > 100 && dark > 100;
        },
        15s, 20ms);
    EXPECT_GT(white, 100);
    EXPECT_GT(dark, 100);
    const auto names = thread_names(engine.process->pid());
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("text-raster"); }))
        << "no raster worker thread";
    EXPECT_TRUE(engine.process->await_stdout("Text generator raster mode: async worker", 5s)) << engine.process->out();

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

}  // namespace
