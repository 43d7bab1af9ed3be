#include "common/host_address.hpp"

#include <algorithm>

#include <boost/asio/ip/address.hpp>
#include <boost/url/authority_view.hpp>

#include "common/text.hpp"

namespace common {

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

}  // namespace

Result<Authority> parse_authority(std::string_view text) {
    const auto parsed = urls::parse_authority(urls::string_view(text.data(), text.size()));
    if (!parsed) {
        return fail(std::string(refusal_cause(text)));
    }
    if (parsed->has_userinfo()) {
        return fail("a user part is not allowed");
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
            return fail(std::string(kBadHost));
    }
    const auto host = parsed->encoded_host_address();
    if (host.find('%') != urls::string_view::npos) {
        // A percent-encoded name would compare unequal to the name it spells.
        return fail(std::string(kBadHost));
    }
    authority.host.assign(host.data(), host.size());
    if (parsed->has_port()) {
        const auto digits = parsed->port();
        authority.port = port_number(std::string_view(digits.data(), digits.size()));
        if (!authority.port) {
            return fail(std::string(kBadPort));
        }
    }
    return authority;
}

std::string host_key(const Authority& authority) {
    boost::system::error_code error;
    switch (authority.kind) {
        case HostKind::name:
            return ascii_lowercase(authority.host);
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
        return ascii_lowercase(authority.host) == "localhost";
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

}  // namespace common
