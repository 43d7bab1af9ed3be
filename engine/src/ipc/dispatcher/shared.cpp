#include "ipc/dispatcher/shared.hpp"

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/persisted_settings.hpp"
#include "settings/multiviewer_layouts.hpp"
#include "settings/screens.hpp"

namespace ipc::dispatcher {

IpcResponse ok(std::string message, std::optional<std::uint32_t> message_id) {
    return OkResponse{std::move(message), message_id};
}

IpcResponse error(std::string message, std::optional<std::uint32_t> message_id) {
    return ErrorResponse{std::move(message), message_id};
}

std::optional<switcher::BusType> parse_bus(std::string_view bus) {
    if (bus == "pgm") {
        return switcher::BusType::pgm;
    }
    if (bus == "pvw") {
        return switcher::BusType::pvw;
    }
    return std::nullopt;
}

std::string_view bus_name(switcher::BusType bus) { return bus == switcher::BusType::pvw ? "pvw" : "pgm"; }

bool is_disallowed_multiviewer_bus(std::string_view screen_id, std::string_view bus) {
    return settings::is_multiviewer_screen_id(screen_id) &&
           common::ascii_equals_ignore_case(common::trim_unicode_whitespace(bus), "pvw");
}

std::string multiviewer_pvw_bus_error(std::string_view screen_id) {
    std::string message = "Multiviewer screen '";
    message.append(common::trim_unicode_whitespace(screen_id));
    message.append("' supports only PGM bus");
    return message;
}

std::optional<IpcResponse> refuse_layer_bus(std::string_view screen_id, std::string_view bus,
                                            std::optional<std::uint32_t> message_id) {
    if (!parse_bus(bus)) {
        return error("Invalid bus type", message_id);
    }
    if (is_disallowed_multiviewer_bus(screen_id, bus)) {
        return error(multiviewer_pvw_bus_error(screen_id), message_id);
    }
    return std::nullopt;
}

void persist_multiviewer_screens_from_switcher(engine::PersistedSettings& persisted, const switcher::Switcher& switcher,
                                               std::span<const std::string> screen_ids, std::string_view context) {
    const std::set<std::string> ids = settings::multiviewer_ids_to_persist(screen_ids);
    if (ids.empty()) {
        return;
    }
    auto settings = persisted.settings.write();
    settings::store_multiviewer_layouts(settings->multiviewer_screens, switcher, ids);
    // Only a copy is made under the locks; serialising and syncing a large
    // document there held every patch of a multiviewer back by its write.
    std::string failure_prefix = "[Settings] Failed to persist multiviewer layout (";
    failure_prefix.append(context);
    failure_prefix.append(") to disk: ");
    persisted.settings_writer.submit(*settings, std::move(failure_prefix));
}

}  // namespace ipc::dispatcher
