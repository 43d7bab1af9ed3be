#pragma once
// Small text helpers of the web server: URL path segments and addresses.
// Every host this engine reads (a Host header, an Origin, a bind address)
// goes through parse_authority, so a name and an address are never told
// apart by how their text happens to begin.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace webserver {

// Percent-decodes (RFC 3986): "%" with two hex digits, either case, becomes
// that byte; a lone "%" and "+" stay. Input whose decoding is not UTF-8
// comes back unchanged.
std::string decode_url_path_segment(std::string_view text);

// "[ip]:port" when the address holds a colon (IPv6), else "ip:port".
std::string format_ip_and_port(std::string_view ip, std::uint16_t port);

// The host of "host:port", "[v6]:port" or a bare host. Text that is no
// authority still gives the part before its last colon ("fe80::1" gives
// "fe80:"), as callers of this text rule expect.
std::string extract_host_from_socket_addr(std::string_view address);

// The path of a request target, without its query string; and the query.
std::string_view target_path(std::string_view target);
std::string_view target_query(std::string_view target);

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
common::Result<Authority> parse_authority(std::string_view text);

// The text two authorities are compared by: names in lower case, addresses
// in their canonical form, so "[0::1]" and "[::1]" are one host.
std::string host_key(const Authority& authority);

// A loopback address (127.0.0.0/8, ::1, or IPv4-mapped loopback) or the
// name "localhost", in any letter case.
bool is_loopback_host(const Authority& authority);

// An Origin header's value: "http" or "https", "://" and an authority,
// nothing after it. The scheme's default port fills in an absent one.
struct WebOrigin {
    std::string scheme;  // lower case
    Authority authority;
};
common::Result<WebOrigin> parse_web_origin(std::string_view text);

}  // namespace webserver
