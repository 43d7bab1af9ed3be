#pragma once
// Which commands a master forwards to its slave, and where.
#include <optional>

#include "ipc/protocol/command.hpp"
#include "ipc/command_line.hpp"

namespace engine {
struct PersistedSettings;
}

namespace ipc {

// The triggers and playback changes a slave must mirror; queries and
// master-local changes (volume, settings, shutdown, ...) stay on the master.
bool is_relayable_trigger_or_playback_command(const IpcCommand& command);

// Reads the redundancy settings under the settings read lock.
std::optional<RelayConfig> relay_config_for_command(const IpcCommand& command,
                                                     const engine::PersistedSettings& persisted);

}  // namespace ipc
