#include "app/bind_address.hpp"

#include <array>

#include "common/env.hpp"
#include "common/text.hpp"
#include "webserver/url_text.hpp"

namespace engine {
namespace {

constexpr std::string_view default_web_host = "0.0.0.0";
constexpr std::uint16_t default_web_port = 3000;


std::string web_host_from_environment() {
    const auto value = common::env_value("OV_WEB_HOST");
    if (!value || !common::is_valid_utf8(*value)) {
        return std::string(default_web_host);
    }
    const std::string_view trimmed = common::trim_unicode_whitespace(*value);
    if (trimmed.empty()) {
        return std::string(default_web_host);
    }
    return std::string(trimmed);
}

std::uint16_t web_port_from_environment() {
    const auto value = common::env_value("OV_WEB_PORT");
    if (!value || !common::is_valid_utf8(*value)) {
        return default_web_port;
    }
    return parse_port_number(common::trim_unicode_whitespace(*value)).value_or(default_web_port);
}

}  // namespace

std::optional<std::uint16_t> parse_port_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::string resolved_web_bind_address() {
    std::string address = web_host_from_environment();
    address += ':';
    address += std::to_string(web_port_from_environment());
    return address;
}

common::Result<BindAddress> parse_bind_address(std::string_view text) {
    const auto malformed = [text](std::string_view reason) {
        std::string message = "Failed to parse bind address \"";
        message += text;
        message += "\": ";
        message += reason;
        return common::fail(std::move(message));
    };
    auto authority = webserver::parse_authority(text);
    if (!authority) {
        return malformed(authority.error());
    }
    if (!authority->port) {
        return malformed("expected host:port");
    }
    if (authority->host.empty()) {
        return malformed("the host is empty");
    }
    return BindAddress{std::move(authority->host), *authority->port};
}

}  // namespace engine
