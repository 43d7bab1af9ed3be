// Comparison of IpcCommand, apart from the other value operations so that the
// two 154-kind visits compile side by side.
#include "ipc/protocol/command_types.hpp"

namespace ipc {

bool IpcCommand::operator==(const IpcCommand& other) const { return variant() == other.variant(); }

}  // namespace ipc
