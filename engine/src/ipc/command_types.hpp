#pragma once
// Every command record, complete, for code that reads their members.
#include "ipc/command.hpp"
#include "ipc/commands/device_commands.hpp"
#include "ipc/commands/engine_commands.hpp"
#include "ipc/commands/generator_commands.hpp"
#include "ipc/commands/grid_commands.hpp"
#include "ipc/commands/media_commands.hpp"
#include "ipc/commands/switcher_commands.hpp"
#include "ipc/commands/timeline_commands.hpp"
