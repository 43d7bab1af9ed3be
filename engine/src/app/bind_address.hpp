#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace engine {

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
