#include "webserver/url_text.hpp"

#include <algorithm>

#include <boost/asio/ip/address.hpp>
#include <boost/url/authority_view.hpp>

#include "common/text.hpp"

namespace webserver {

namespace {

namespace ip = boost::asio::ip;
namespace urls = boost::urls;

constexpr std::string_view kBadPort = "the port is not a number from 0 to 65535";
constexpr std::string_view kBadHost = "the host is not a valid name or address";

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why text that is no authority at all was refused, for the message only:
// whether it is refused is the URL grammar's decision.
std::string_view refusal_cause(std::string_view text) {
    if (text.find_first_of("/?#") != std::string_view::npos) {
        return "only a host and a port may be given";
    }
    if (!text.starts_with('[') && std::count(text.begin(), text.end(), ':') > 1) {
        return "an IPv6 host must be written in brackets";
    }
    const auto colon = text.rfind(':');
    if (colon != std::string_view::npos && (text.find(']', colon) == std::string_view::npos) &&
        !all_digits(text.substr(colon + 1))) {
        return kBadPort;
    }
    if (text.find('@') != std::string_view::npos) {
        return "a user part is not allowed";
    }
    return kBadHost;
}

std::optional<std::uint16_t> port_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || !all_digits(digits)) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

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

common::Result<Authority> parse_authority(std::string_view text) {
    const auto parsed = urls::parse_authority(urls::string_view(text.data(), text.size()));
    if (!parsed) {
        return common::fail(std::string(refusal_cause(text)));
    }
    if (parsed->has_userinfo()) {
        return common::fail("a user part is not allowed");
    }
    Authority authority;
    switch (parsed->host_type()) {
        case urls::host_type::name:
            authority.kind = HostKind::name;
            break;
        case urls::host_type::ipv4:
            authority.kind = HostKind::ipv4;
            break;
        case urls::host_type::ipv6:
            authority.kind = HostKind::ipv6;
            break;
        default:
            return common::fail(std::string(kBadHost));
    }
    const auto host = parsed->encoded_host_address();
    if (host.find('%') != urls::string_view::npos) {
        // A percent-encoded name would compare unequal to the name it spells.
        return common::fail(std::string(kBadHost));
    }
    authority.host.assign(host.data(), host.size());
    if (parsed->has_port()) {
        const auto digits = parsed->port();
        authority.port = port_number(std::string_view(digits.data(), digits.size()));
        if (!authority.port) {
            return common::fail(std::string(kBadPort));
        }
    }
    return authority;
}

std::string host_key(const Authority& authority) {
    boost::system::error_code error;
    switch (authority.kind) {
        case HostKind::name:
            return common::ascii_lowercase(authority.host);
        case HostKind::ipv4:
        case HostKind::ipv6: {
            const auto address = ip::make_address(authority.host, error);
            return error ? authority.host : address.to_string();
        }
    }
    return authority.host;
}

bool is_loopback_host(const Authority& authority) {
    if (authority.kind == HostKind::name) {
        return common::ascii_lowercase(authority.host) == "localhost";
    }
    boost::system::error_code error;
    const auto address = ip::make_address(authority.host, error);
    if (error) {
        return false;
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6()).is_loopback();
    }
    return address.is_loopback();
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
