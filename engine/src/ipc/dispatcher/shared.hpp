#pragma once
// Internal to the dispatcher: the rules several command families share.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipc/response.hpp"
#include "switcher/presentation.hpp"

namespace engine {
struct PersistedSettings;
}
namespace switcher {
struct Switcher;
}

namespace ipc::dispatcher {

IpcResponse ok(std::string message, std::optional<std::uint32_t> message_id = std::nullopt);
IpcResponse error(std::string message, std::optional<std::uint32_t> message_id = std::nullopt);

// Exactly "pgm" or "pvw": no trimming, case matters.
std::optional<switcher::BusType> parse_bus(std::string_view bus);
std::string_view bus_name(switcher::BusType bus);

// The preview bus ("pvw" trimmed, any ASCII case) of a multiviewer screen.
bool is_disallowed_multiviewer_bus(std::string_view screen_id, std::string_view bus);
std::string multiviewer_pvw_bus_error(std::string_view screen_id);

// The two checks every layer command makes first: the exact bus name, then
// the multiviewer rule. An error reply, or the bus.
std::optional<IpcResponse> refuse_layer_bus(std::string_view screen_id, std::string_view bus,
                                            std::optional<std::uint32_t> message_id);

// Stores the current layout of the multiviewer screens among the ids into
// the settings and saves them; a failed save is logged, never reported.
// Called with the switcher's lock held; takes the settings' write lock.
void persist_multiviewer_screens_from_switcher(engine::PersistedSettings& persisted, const switcher::Switcher& switcher,
                                               std::span<const std::string> screen_ids, std::string_view context);

}  // namespace ipc::dispatcher
