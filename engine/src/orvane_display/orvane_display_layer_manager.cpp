#include "orvane_display/orvane_display_layer_manager.hpp"

namespace orvane_display {

std::vector<std::string> discover_sources(std::chrono::milliseconds /*wait*/) {
    return {};
}

}  // namespace orvane_display
