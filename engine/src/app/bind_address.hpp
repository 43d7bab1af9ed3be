#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace engine {

// Where the web server listens: OV_WEB_HOST (trimmed; "0.0.0.0" when unset,
// not valid UTF-8 or blank) and OV_WEB_PORT (trimmed, 0-65535; 3000 when
// unset or unparsable), as "host:port". The host is not checked here: one
// that cannot be bound makes the web server report it.
std::string resolved_web_bind_address();

// Decimal digits with at most one leading '+', and nothing else, within
// 0-65535. Whitespace is the caller's business.
std::optional<std::uint16_t> parse_port_number(std::string_view text);

struct BindAddress {
    std::string host;  // without IPv6 brackets
    std::uint16_t port = 0;

    bool operator==(const BindAddress&) const = default;
};

// Reads "host:port" as a URL authority: an IPv6 host must be bracketed
// ("[::1]:9000"), because an unbracketed one cannot be told apart from its
// port, and a user part ("user@host:9000") is refused. The host must not be
// empty; names are resolved later, at bind time.
common::Result<BindAddress> parse_bind_address(std::string_view text);

}  // namespace engine
