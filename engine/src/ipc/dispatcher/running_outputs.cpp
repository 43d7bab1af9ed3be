#include "ipc/dispatcher/running_outputs.hpp"

#include "common/logging.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "outputs/output_manager.hpp"

namespace ipc::dispatcher {

void point_output_regions(const Request& request, const std::string& from, const std::string& to,
                          std::string_view failure_prefix) {
    auto manager = request.output_manager.write();
    if (!manager->has_value()) {
        return;
    }
    for (settings::OutputConfig& config : (*manager)->get_output_configs()) {
        bool changed = false;
        for (settings::OutputRegion& region : config.mapping.regions) {
            if (region.source_screen == from) {
                region.source_screen = to;
                changed = true;
            }
        }
        if (!changed) {
            continue;
        }
        if (auto updated = (*manager)->update_output(config); !updated) {
            std::string line(failure_prefix);
            line += updated.error();
            common::log_warn(line);
        }
    }
}

}  // namespace ipc::dispatcher
