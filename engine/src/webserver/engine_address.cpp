#include "webserver/engine_address.hpp"

#include <array>

#include <boost/asio/io_context.hpp>


namespace webserver {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Well-known public resolvers. Any routable address serves: nothing is
// ever sent to them.
const std::array<udp::endpoint, 4> kRouteTargets{
    udp::endpoint(asio::ip::make_address_v4("8.8.8.8"), 80),
    udp::endpoint(asio::ip::make_address_v4("1.1.1.1"), 80),
    udp::endpoint(asio::ip::make_address_v6("2001:4860:4860::8888"), 80),
    udp::endpoint(asio::ip::make_address_v6("2606:4700:4700::1111"), 80),
};

}  // namespace

std::optional<asio::ip::address> connected_udp_local_address(const udp::endpoint& target) {
    asio::io_context context;
    udp::socket socket(context);
    boost::system::error_code error;
    const udp protocol = target.address().is_v4() ? udp::v4() : udp::v6();
    socket.open(protocol, error);
    if (error) return std::nullopt;
    socket.bind(udp::endpoint(protocol, 0), error);
    if (error) return std::nullopt;
    socket.connect(target, error);
    if (error) return std::nullopt;
    const udp::endpoint local = socket.local_endpoint(error);
    if (error) return std::nullopt;
    return local.address();
}

std::optional<asio::ip::address> detect_engine_ip(const LocalAddressProbe& probe) {
    for (const udp::endpoint& target : kRouteTargets) {
        const std::optional<asio::ip::address> local = probe(target);
        if (local && !local->is_loopback() && !local->is_unspecified()) {
            return local;
        }
    }
    return std::nullopt;
}

std::optional<asio::ip::address> detect_engine_ip() { return detect_engine_ip(connected_udp_local_address); }

}  // namespace webserver
