#pragma once
// The one-line names on multiviewer tiles: what a layer source is, the
// operator's or a readable default name of a screen, and display-link stream
// names cleaned of transport and codec tags. Also the id rule for a
// display-link input layer made from a discovered stream.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compositor/layer_source.hpp"
#include "engine_state/locked.hpp"

namespace orvane_display {
class OrvaneDisplayLayerManager;
}

namespace screen_assembly {

using ScreenLabels = std::map<std::string, std::string>;
using DisplayLinkManager = std::shared_ptr<engine::PoisoningMutex<orvane_display::OrvaneDisplayLayerManager>>;

// The status members of a display-link input layer that name it.
struct DisplayLinkLayerNames {
    std::string name;
    std::string stream_id;
    std::string codec;
    std::string transport;
};

std::string multiviewer_source_label(const compositor::LayerSource& source, const ScreenLabels& screen_labels,
                                     const DisplayLinkManager& display_link);
// First line, trimmed, at most `limit` characters, "..." when the whole text
// was longer; "Source" when nothing is left.
std::string short_multiviewer_label(std::string_view text, std::size_t limit);
std::string screen_display_label(std::string_view screen_id, const ScreenLabels& screen_labels);
std::string default_screen_display_label(std::string_view screen_id);
std::optional<std::string> multiviewer_orvane_stream_label(std::string_view layer_id,
                                                           const DisplayLinkManager& display_link);
// The label of a known display-link layer: its cleaned name and codec family.
std::string orvane_stream_label_from_names(std::string_view layer_id, const DisplayLinkLayerNames& names);
std::string clean_orvane_stream_name(std::string_view name, std::string_view fallback);
std::string orvane_stream_codec_suffix(std::string_view codec, std::string_view transport, std::string_view name,
                                       std::string_view stream_id);
// "ovdisp_" and the stream id (else host "_" port "_" display), with every
// character outside [A-Za-z0-9_-] made "_".
std::string orvane_layer_id_from_stream(std::string_view stream_id, std::string_view host,
                                        std::uint16_t control_port, std::optional<std::uint32_t> display);

}  // namespace screen_assembly
