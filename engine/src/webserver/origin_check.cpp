// Which pages and which host names may reach the engine's control surfaces.
#include <algorithm>

#include "common/logging.hpp"
#include "webserver/url_text.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

bool websocket_origin_allowed(std::string_view origin, std::string_view host,
                              const std::vector<std::string>& allowed_origins) {
    if (origin.empty()) {
        return true;
    }
    if (std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end()) {
        return true;
    }
    // "null" (files, sandboxed frames), other schemes and anything that is
    // not a plain origin fail to parse and are refused.
    const auto from = parse_web_origin(origin);
    const auto to = parse_authority(host);
    if (!from || !to || to->host.empty()) {
        return false;
    }
    // This server speaks plain HTTP only, so a Host without a port means 80.
    if (from->authority.port != to->port.value_or(80)) {
        return false;
    }
    // The page may be loaded as localhost and open its sockets on 127.0.0.1
    // (the application does exactly that), so all loopback names are one host.
    return host_key(from->authority) == host_key(*to) ||
           (is_loopback_host(from->authority) && is_loopback_host(*to));
}

std::vector<std::string> allowed_hosts_from(const std::vector<std::string>& entries) {
    std::vector<std::string> hosts;
    for (const std::string& item : entries) {
        auto parsed = parse_authority(item);
        if (!parsed || parsed->host.empty()) {
            common::log_warn("[Web] ⚠ Ignoring OV_WEB_ALLOWED_HOSTS entry \"" + item +
                             "\": " + (parsed ? std::string("the host is empty") : parsed.error()));
            continue;
        }
        hosts.push_back(host_key(*parsed));
    }
    return hosts;
}

}  // namespace webserver
