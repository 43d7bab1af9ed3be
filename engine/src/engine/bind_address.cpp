#include "engine/bind_address.hpp"

#include <array>

#include "common/env.hpp"
#include "common/text.hpp"

namespace engine {
namespace {

constexpr std::string_view default_web_host = "0.0.0.0";
constexpr std::uint16_t default_web_port = 3000;

// An environment value is raw bytes; only valid UTF-8 counts as text, as the
// host is later written into log lines and replies that must stay valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = 0;
        char32_t code_point = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1FU;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0FU;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07U;
        } else {
            return false;
        }
        if (index + length > text.size()) {
            return false;
        }
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code_point = (code_point << 6) | (next & 0x3FU);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr std::array<char32_t, 5> smallest_for_length{0, 0, 0x80, 0x800, 0x10000};
        if (code_point < smallest_for_length[length] || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

std::string web_host_from_environment() {
    const auto value = common::env_value("OV_WEB_HOST");
    if (!value || !is_valid_utf8(*value)) {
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
    if (!value || !is_valid_utf8(*value)) {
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
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return malformed("expected host:port");
    }
    std::string_view host = text.substr(0, colon);
    const auto port = parse_port_number(text.substr(colon + 1));
    if (!port) {
        return malformed("the port is not a number from 0 to 65535");
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of("[]:") != std::string_view::npos) {
        return malformed("an IPv6 host must be written in brackets");
    }
    if (host.empty()) {
        return malformed("the host is empty");
    }
    return BindAddress{std::string(host), *port};
}

}  // namespace engine
