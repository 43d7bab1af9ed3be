#pragma once
// Every host this engine reads (a Host header, an Origin, a bind address, a
// slave engine's address) goes through parse_authority, so a name and an
// address are never told apart by how their text happens to begin.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace common {

enum class HostKind { name, ipv4, ipv6 };

// "host", "host:port" or "[v6]:port" as RFC 3986 reads an authority, with
// no user part: "localhost@elsewhere" is refused, not read as either host.
struct Authority {
    std::string host;  // as written; an IPv6 address without its brackets
    HostKind kind = HostKind::name;
    std::optional<std::uint16_t> port;

    bool operator==(const Authority&) const = default;
};

// Refuses user info, IPvFuture literals, percent-encoded names, and ports
// outside 0-65535 or left empty after a colon. An empty host is read (a
// caller decides whether it may be empty). The messages name the cause.
Result<Authority> parse_authority(std::string_view text);

// The text two authorities are compared by: names in lower case, addresses
// in their canonical form, so "[0::1]" and "[::1]" are one host.
std::string host_key(const Authority& authority);

// A loopback address (127.0.0.0/8, ::1, or IPv4-mapped loopback) or the
// name "localhost", in any letter case.
bool is_loopback_host(const Authority& authority);

}  // namespace common
