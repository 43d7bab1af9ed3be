#pragma once
// Small text helpers of the web server: URL path segments and addresses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/host_address.hpp"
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

using common::Authority;
using common::HostKind;
using common::host_key;
using common::is_loopback_host;
using common::parse_authority;

// An Origin header's value: "http" or "https", "://" and an authority,
// nothing after it. The scheme's default port fills in an absent one.
struct WebOrigin {
    std::string scheme;  // lower case
    Authority authority;
};
common::Result<WebOrigin> parse_web_origin(std::string_view text);

}  // namespace webserver
