#include <algorithm>

#include "common/text.hpp"
#include "webserver/url_text.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

namespace {

struct Authority {
    std::string host;
    std::string port;
};

// "host:port", "[v6]:port" or a bare host, lower-cased; the port defaults to 80.
Authority split_authority(std::string_view authority) {
    Authority parts;
    std::string_view host = authority;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
            parts.port = std::string(authority.substr(close + 2));
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        parts.port = std::string(authority.substr(colon + 1));
    }
    parts.host = common::ascii_lowercase(host);
    if (parts.port.empty()) {
        parts.port = "80";
    }
    return parts;
}

// The page may be loaded as localhost and open its sockets on 127.0.0.1
// (the application does exactly that), so every name of this machine's
// loopback (and the wildcard addresses a browser reaches it by) is one host.
bool is_local_name(std::string_view host) {
    return host == "localhost" || host.starts_with("127.") || host == "[::1]" || host == "0.0.0.0" || host == "[::]";
}

}  // namespace

bool websocket_origin_allowed(std::string_view origin, std::string_view host,
                              const std::vector<std::string>& allowed_origins) {
    if (origin.empty()) {
        return true;
    }
    if (std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end()) {
        return true;
    }
    std::string_view origin_authority;
    if (origin.starts_with("http://")) {
        origin_authority = origin.substr(7);
    } else if (origin.starts_with("https://")) {
        origin_authority = origin.substr(8);
    } else {
        return false;  // "null" (files, sandboxed frames) and other schemes
    }
    const Authority from = split_authority(origin_authority);
    const Authority to = split_authority(host);
    if (from.port != to.port) {
        return false;
    }
    return from.host == to.host || (is_local_name(from.host) && is_local_name(to.host));
}

std::vector<std::string> allowed_origins_from_env() {
    std::vector<std::string> origins;
    const char* value = std::getenv("OV_WEB_ALLOWED_ORIGINS");
    if (value == nullptr) {
        return origins;
    }
    std::string_view rest = value;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = common::trim_unicode_whitespace(rest.substr(0, comma));
        if (!item.empty()) {
            origins.emplace_back(item);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return origins;
}

}  // namespace webserver
