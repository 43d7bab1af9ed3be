// Value semantics of IpcCommand. Kept apart from the parse: every copy, move,
// comparison and destruction of the 154-kind variant instantiates a visit
// over all kinds, so they are spread over files that compile side by side
// (the comparison is in command_compare.cpp).
#include <memory>
#include <utility>

#include "ipc/protocol/command_types.hpp"

namespace ipc {

static_assert(std::variant_size_v<CommandVariant> == kCommandCount);

IpcCommand::IpcCommand() : command_(std::make_unique<CommandVariant>()) {}
IpcCommand IpcCommand::of(CommandVariant command) {
    IpcCommand out;
    out.command_ = std::make_unique<CommandVariant>(std::move(command));
    return out;
}
IpcCommand::IpcCommand(const IpcCommand& other) : command_(std::make_unique<CommandVariant>(*other.command_)) {}
// A moved-from command is left holding a fresh "engine.ping" so that every
// IpcCommand can be read, compared and copied; the price is one allocation.
IpcCommand::IpcCommand(IpcCommand&& other) : command_(std::make_unique<CommandVariant>()) {
    std::swap(command_, other.command_);
}
// Copying into a fresh variant rather than assigning variant to variant: the
// assignment between any two of 154 kinds costs most of this file's compile time.
IpcCommand& IpcCommand::operator=(const IpcCommand& other) {
    if (this != &other) command_ = std::make_unique<CommandVariant>(*other.command_);
    return *this;
}
IpcCommand& IpcCommand::operator=(IpcCommand&& other) noexcept {
    std::swap(command_, other.command_);
    return *this;
}
IpcCommand::~IpcCommand() = default;

std::size_t IpcCommand::index() const { return command_->index(); }
const CommandVariant& IpcCommand::variant() const { return *command_; }
CommandVariant& IpcCommand::variant() { return *command_; }

}  // namespace ipc
