// Takes, cuts, swaps, copies and preview clears: queued for the frame loop,
// which applies them to the screen on its next tick. The switcher itself is
// not touched here and the screen is not looked up.
#include <cmath>
#include <limits>
#include <string>

#include "engine_state/request_queues.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "settings/screens.hpp"

namespace ipc::dispatcher {

namespace {

using Kind = engine::SwitcherRequest::Kind;

std::string on_screen(std::string_view action, std::string_view screen_id, bool refused) {
    std::string message(action);
    message.append(refused ? " is disabled for multiviewer screen '" : " on screen '");
    message.append(screen_id);
    message.push_back('\'');
    return message;
}

// Queues the request, then announces the buses whose contents change at once.
IpcResponse queue_switcher_request(const Request& request, std::string_view action, engine::SwitcherRequest queued,
                                   std::initializer_list<std::string_view> changed_buses,
                                   std::optional<std::uint32_t> message_id) {
    const std::string screen_id = queued.screen_id;
    if (settings::is_multiviewer_screen_id(screen_id)) {
        return error(on_screen(action, screen_id, true), message_id);
    }
    request.requests.switcher_requests.push(std::move(queued));
    for (std::string_view bus : changed_buses) {
        send_bus_layers_changed(request.status, screen_id, bus);
    }
    return ok(on_screen(action, screen_id, false), message_id);
}

// Seconds as whole milliseconds, in 32-bit arithmetic as the value arrived;
// negative and NaN give 0, too large the largest value.
std::uint64_t duration_to_ms(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) {
        return 0;
    }
    if (ms >= static_cast<float>(std::numeric_limits<std::uint64_t>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(ms);
}

engine::SwitcherRequest for_screen(Kind kind, const std::string& screen_id) {
    engine::SwitcherRequest queued;
    queued.kind = kind;
    queued.screen_id = screen_id;
    return queued;
}

}  // namespace

IpcResponse handle(const SwitcherTake& command, const Request& request) {
    engine::SwitcherRequest take = for_screen(Kind::take, command.screen_id);
    take.swap = command.swap.value_or(false);
    take.transition = command.transition;
    if (command.duration) {
        take.duration_ms = duration_to_ms(*command.duration);
    }
    return queue_switcher_request(request, "TAKE", std::move(take), {}, command.message_id);
}

IpcResponse handle(const SwitcherCut& command, const Request& request) {
    const bool swap = command.swap.value_or(true);
    engine::SwitcherRequest cut = for_screen(Kind::cut, command.screen_id);
    cut.swap = swap;
    if (swap) {
        return queue_switcher_request(request, "CUT", std::move(cut), {"pgm", "pvw"}, command.message_id);
    }
    return queue_switcher_request(request, "CUT", std::move(cut), {"pgm"}, command.message_id);
}

IpcResponse handle(const SwitcherSwap& command, const Request& request) {
    return queue_switcher_request(request, "SWAP", for_screen(Kind::swap, command.screen_id), {"pgm", "pvw"},
                                  command.message_id);
}

IpcResponse handle(const SwitcherCopy& command, const Request& request) {
    return queue_switcher_request(request, "Copy PGM->PVW", for_screen(Kind::copy_pgm_to_pvw, command.screen_id), {"pvw"},
                                  command.message_id);
}

IpcResponse handle(const SwitcherClearPvw& command, const Request& request) {
    return queue_switcher_request(request, "Clear PVW", for_screen(Kind::clear_pvw, command.screen_id), {"pvw"},
                                  command.message_id);
}

}  // namespace ipc::dispatcher
