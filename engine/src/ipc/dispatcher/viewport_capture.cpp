// "viewport.capture": a still of one bus is queued for the frame loop, which
// saves it as a PNG in the media library's "Captures" folder. The file name
// is made here, only from the screen id's safe characters, the bus and the
// time, so no client text ever chooses a path.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>

#include "engine_state/media_caches.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "storage/storage_manager.hpp"

namespace ipc::dispatcher {

namespace {

// A capture whose bus never renders (an internal preview nobody streams)
// would wait for ever; beyond this many the queue refuses new ones.
constexpr std::size_t kMaxPendingCaptures = 64;

std::string safe_screen_name(std::string_view screen_id) {
    std::string name;
    for (const char c : screen_id) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        name += keep ? c : '_';
    }
    return name.empty() ? std::string("screen") : name;
}

std::uint64_t unix_millis_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return millis > 0 ? static_cast<std::uint64_t>(millis) : 0;
}

using PendingCaptures = std::vector<std::tuple<std::string, std::string, std::string>>;

// Two captures of one bus in the same millisecond would write one file; the
// later ones get "_2", "_3", … before ".png".
std::filesystem::path free_capture_path(const std::filesystem::path& folder, const std::string& stem,
                                        const PendingCaptures& pending) {
    for (unsigned n = 1;; ++n) {
        std::string name = stem;
        if (n > 1) {
            name += '_';
            name += std::to_string(n);
        }
        name += ".png";
        const std::filesystem::path path = folder / name;
        std::error_code ignored;
        const bool queued = std::any_of(pending.begin(), pending.end(),
                                        [&](const auto& capture) { return std::get<2>(capture) == path.string(); });
        if (!queued && !std::filesystem::exists(path, ignored)) {
            return path;
        }
    }
}

}  // namespace

IpcResponse handle(const ViewportCapture& command, const Request& request) {
    if (auto refused = refuse_layer_bus(command.screen_id, command.bus, command.message_id)) {
        return std::move(*refused);
    }
    {
        const auto switcher = request.switching.switcher.read();
        if (switcher->get_screen(command.screen_id) == nullptr) {
            std::string message = "Screen '";
            message += command.screen_id;
            message += "' not found";
            return error(std::move(message), command.message_id);
        }
    }
    const switcher::BusType bus = *parse_bus(command.bus);
    const std::string upper = bus == switcher::BusType::pvw ? "PVW" : "PGM";

    if (!request.media.storage) {
        return error("Failed to create captures folder: the media library is not available", command.message_id);
    }
    const std::filesystem::path folder = request.media.storage->root() / "Captures";
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        std::string message = "Failed to create captures folder '";
        message += folder.string();
        message += "': ";
        message += failed.message();
        return error(std::move(message), command.message_id);
    }

    std::string stem = safe_screen_name(command.screen_id);
    stem += '_';
    stem += bus_name(bus);
    stem += '_';
    stem += std::to_string(unix_millis_now());
    {
        auto pending = request.requests.pending_snapshot_captures.write();
        if (pending->size() >= kMaxPendingCaptures) {
            std::string message = "Failed to queue viewport capture for ";
            message += command.screen_id;
            message += ' ';
            message += upper;
            message += ": ";
            message += std::to_string(kMaxPendingCaptures);
            message += " captures are already waiting";
            return error(std::move(message), command.message_id);
        }
        const std::filesystem::path path = free_capture_path(folder, stem, *pending);
        pending->emplace_back(command.screen_id, std::string(bus_name(bus)), path.string());
    }
    std::string message = "Queued viewport capture for ";
    message += command.screen_id;
    message += ' ';
    message += upper;
    return ok(std::move(message), command.message_id);
}

}  // namespace ipc::dispatcher
