#pragma once
// One configured output (`OutputConfig`): its kind, device, per-kind options
// and the canvas mapping that says which screens and buses fill its picture.
// The record is taken as given; every interpretation of an option belongs to
// the output that uses it (see output_options.hpp for the shared ones).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// The enumerator's value is the kind's position number, which peers see.
enum class OutputType : std::uint8_t {
    Display = 0,
    Satellite = 1,
    OrvaneDisplayLink = 2,
    Aja = 3,
    Blackmagic = 4,
    Ndi = 5,
    Syphon = 6,
    Record = 7,
};

// "display", "orvane_display_link", …: the JSON string, also used in logs.
std::string_view output_type_name(OutputType type);

// A rectangle cut from one bus of one screen and scaled onto the canvas.
// An absent screen means "main" and an absent bus means the programme bus to
// the renderer; a default region spells both out.
struct OutputRegion {
    std::optional<std::string> source_screen{"main"};
    std::optional<std::string> source_bus{"pgm"};
    std::array<std::uint32_t, 4> source_rect{0, 0, 1920, 1080};  // x, y, width, height in source pixels
    std::array<std::uint32_t, 2> dest_position{0, 0};            // canvas pixels, top-left
    std::array<std::uint32_t, 2> dest_size{1920, 1080};          // canvas pixels
    bool operator==(const OutputRegion&) const = default;
};

struct OutputMapping {
    std::array<std::uint32_t, 2> canvas_size{1920, 1080};  // width, height
    std::vector<OutputRegion> regions{OutputRegion{}};
    bool operator==(const OutputMapping&) const = default;
};

// Members in the order they are written. Absent options are resolved by the
// output that uses them, never here.
struct OutputConfig {
    std::string id = "output1";
    OutputType output_type = OutputType::Display;
    bool enabled = true;
    std::string device_id = "0";
    std::optional<std::uint32_t> display_system_id;
    std::optional<bool> satellite_hevc_main10;
    std::optional<std::string> satellite_codec;
    std::optional<std::string> satellite_quality;
    std::optional<bool> satellite_audio_enabled;
    std::optional<std::string> satellite_audio_input;
    std::optional<bool> satellite_remote_keyboard_enabled;
    std::optional<bool> display_link_lx_enabled;
    std::optional<bool> display_link_lx_10bit;
    std::optional<bool> display_link_hx_enabled;
    std::optional<std::string> display_link_hx_quality;
    std::optional<std::string> friendly_name;
    std::optional<std::string> display_mode;
    std::optional<std::string> ndi_mode;
    std::optional<bool> ndi_audio_enabled;
    std::optional<std::string> ndi_audio_input;
    // A place the engine writes to: values from clients go through
    // check_record_path (client_checks.hpp) before they are stored.
    std::optional<std::string> record_path;
    std::optional<std::string> record_codec;
    std::optional<std::uint32_t> record_bitrate;  // bits per second
    std::optional<std::uint32_t> record_fps;
    std::optional<bool> record_audio_enabled;
    std::optional<std::string> record_audio_input;
    OutputMapping mapping;
    bool operator==(const OutputConfig&) const = default;
};

// The body of the output create request: the record's members at the top
// level beside the screen whose list receives it.
struct OutputCreateRequest {
    std::optional<std::string> screen_id;
    OutputConfig output;
    bool operator==(const OutputCreateRequest&) const = default;
};

}  // namespace settings
