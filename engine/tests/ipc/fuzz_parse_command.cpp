// libFuzzer entry for the command parse: any bytes a client can send must give
// a command or a message, never a crash, a hang or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ipc/protocol/command.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto command = ipc::parse_command(text);
    if (command) {
        // Names must exist for whatever was parsed, and a copy must compare equal.
        ipc::IpcCommand copy = *command;
        if (ipc::command_name(copy).empty() || !(copy == *command)) __builtin_trap();
    }
    return 0;
}
