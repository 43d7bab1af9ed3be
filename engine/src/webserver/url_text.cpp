#include "webserver/url_text.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace webserver {

namespace {

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

}  // namespace

std::string decode_url_path_segment(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    if (!common::is_valid_utf8(decoded)) {
        return std::string(text);
    }
    return decoded;
}

std::string format_ip_and_port(std::string_view ip, std::uint16_t port) {
    std::string text;
    if (ip.find(':') != std::string_view::npos) {
        text += '[';
        text.append(ip);
        text += ']';
    } else {
        text.append(ip);
    }
    text += ':';
    text += std::to_string(port);
    return text;
}

std::string extract_host_from_socket_addr(std::string_view address) {
    if (auto authority = parse_authority(address)) {
        return std::move(authority->host);
    }
    if (address.starts_with('[')) {
        if (const auto close = address.find(']'); close != std::string_view::npos) {
            return std::string(address.substr(1, close - 1));
        }
    }
    if (const auto colon = address.rfind(':'); colon != std::string_view::npos) {
        return std::string(address.substr(0, colon));
    }
    return std::string(address);
}

std::string_view target_path(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::string_view target_query(std::string_view target) {
    const auto mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

common::Result<WebOrigin> parse_web_origin(std::string_view text) {
    // Split by hand rather than read as a whole URL: Boost 1.81's URL reader
    // takes "http://127.0.0.1.evil.example" for the host 127.0.0.1 followed
    // by a path. An origin has no path, so its authority is all that follows.
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) {
        return common::fail("not a URL");
    }
    WebOrigin origin;
    origin.scheme = common::ascii_lowercase(text.substr(0, separator));
    std::uint16_t default_port = 0;
    if (origin.scheme == "http") {
        default_port = 80;
    } else if (origin.scheme == "https") {
        default_port = 443;
    } else {
        return common::fail("the scheme is not http or https");
    }
    // A path, query or fragment is left over and refused by the reader.
    auto authority = parse_authority(text.substr(separator + 3));
    if (!authority) {
        return common::fail(std::move(authority.error()));
    }
    if (authority->host.empty()) {
        return common::fail("the host is empty");
    }
    origin.authority = std::move(*authority);
    if (!origin.authority.port) {
        origin.authority.port = default_port;
    }
    return origin;
}

}  // namespace webserver
