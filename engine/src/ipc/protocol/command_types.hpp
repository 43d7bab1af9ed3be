#pragma once
// Every command record, complete, for code that reads their members.
#include "ipc/protocol/command.hpp"
#include "ipc/protocol/commands/device_commands.hpp"
#include "ipc/protocol/commands/engine_commands.hpp"
#include "ipc/protocol/commands/generator_commands.hpp"
#include "ipc/protocol/commands/grid_commands.hpp"
#include "ipc/protocol/commands/media_commands.hpp"
#include "ipc/protocol/commands/switcher_commands.hpp"
#include "ipc/protocol/commands/timeline_commands.hpp"
