#pragma once
// What the control listener admits: light enough for the start-up's headers.
#include <cstddef>

namespace ipc {

// Large documents (timelines, grids) arrive as one line of several
// megabytes; a line beyond this is refused so one client cannot make the
// engine buffer without bound.
inline constexpr std::size_t kMaxCommandLineBytes = 64 * 1024 * 1024;
// A show has a handful of control clients; this bounds the file descriptors
// and memory a flood of connections can take.
inline constexpr std::size_t kMaxControlConnections = 512;
// Below the whole allowance, so that one host (a runaway script, a client
// that reconnects without closing) cannot lock every operator out.
inline constexpr std::size_t kMaxControlConnectionsPerPeer = 64;
// Partial lines of all connections together: four clients at the line limit,
// not the 32 GiB that 512 of them could otherwise make the engine hold.
inline constexpr std::size_t kMaxBufferedCommandBytes = 256 * 1024 * 1024;

struct ControlLimits {
    std::size_t max_connections = kMaxControlConnections;
    std::size_t max_connections_per_peer = kMaxControlConnectionsPerPeer;
    std::size_t max_buffered_bytes = kMaxBufferedCommandBytes;
};

}  // namespace ipc
