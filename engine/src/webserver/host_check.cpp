// Whether a request's Host names this machine. A page of any site whose name
// an attacker points at this machine's address (DNS rebinding) is, to the
// browser, of the same origin as that name; only the Host it sends tells
// such a request from one meant for this engine.
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>

#include <boost/asio/ip/address.hpp>

#include "common/text.hpp"
#include "webserver/url_text.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

namespace {

namespace ip = boost::asio::ip;

struct FreeInterfaces {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

std::optional<std::string> address_text(const sockaddr* address) {
    if (address == nullptr) {
        return std::nullopt;
    }
    if (address->sa_family == AF_INET) {
        ip::address_v4::bytes_type bytes;
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::copy_n(reinterpret_cast<const unsigned char*>(&v4->sin_addr), bytes.size(), bytes.begin());
        return ip::address_v4(bytes).to_string();
    }
    if (address->sa_family == AF_INET6) {
        ip::address_v6::bytes_type bytes;
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::copy_n(reinterpret_cast<const unsigned char*>(&v6->sin6_addr), bytes.size(), bytes.begin());
        // Without the scope: a Host header carries no zone.
        return ip::address_v6(bytes).to_string();
    }
    return std::nullopt;
}

}  // namespace

MachineNames current_machine_names() {
    MachineNames names;
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) == 0) {
        names.host_name = common::ascii_lowercase(host.data());
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        const std::unique_ptr<ifaddrs, FreeInterfaces> owned(list);
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (auto text = address_text(entry->ifa_addr)) {
                names.addresses.push_back(std::move(*text));
            }
        }
    }
    return names;
}

bool host_names_this_machine(std::string_view host, const std::vector<std::string>& allowed_hosts,
                             const std::function<MachineNames()>& look_up_machine) {
    const auto parsed = parse_authority(host);
    if (!parsed || parsed->host.empty()) {
        return false;
    }
    if (is_loopback_host(*parsed)) {
        return true;
    }
    const std::string key = host_key(*parsed);
    if (std::find(allowed_hosts.begin(), allowed_hosts.end(), key) != allowed_hosts.end()) {
        return true;
    }
    // Looked up per request: addresses and even the host name may change
    // while the engine runs.
    const MachineNames machine = look_up_machine();
    if (parsed->kind == HostKind::name) {
        return !machine.host_name.empty() && (key == machine.host_name || key == machine.host_name + ".local");
    }
    return std::find(machine.addresses.begin(), machine.addresses.end(), key) != machine.addresses.end();
}

}  // namespace webserver
