#pragma once
// Where this engine can be reached from the network, as the status route
// reports it to the browser application and other tools.
#include <cstdint>
#include <functional>
#include <optional>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

namespace webserver {

// The local address the system would send from to `target`, or none.
using LocalAddressProbe =
    std::function<std::optional<boost::asio::ip::address>(const boost::asio::ip::udp::endpoint& target)>;

// A UDP socket bound to the unspecified address and connected to `target`:
// connecting only selects the route, no datagram is sent.
std::optional<boost::asio::ip::address> connected_udp_local_address(const boost::asio::ip::udp::endpoint& target);

// The address of the interface that carries the default route: the first
// address the probe gives for two public IPv4 targets, then two IPv6 ones,
// that is neither loopback nor unspecified; none without a route.
std::optional<boost::asio::ip::address> detect_engine_ip(const LocalAddressProbe& probe);
std::optional<boost::asio::ip::address> detect_engine_ip();

}  // namespace webserver
