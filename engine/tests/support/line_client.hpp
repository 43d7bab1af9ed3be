#pragma once
// A plain TCP client speaking newline-delimited text, as a control program
// would: blocking sends, and line reads bounded by a deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/process.hpp"

namespace support {

class LineClient {
public:
    explicit LineClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        int one = 1;
        ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;
    ~LineClient() { close(); }

    bool connected() const { return connected_; }

    // Sends the bytes in one write call, so short texts leave in one segment.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Later sends return at once instead of waiting for buffer space.
    void stop_blocking() {
        const int flags = ::fcntl(fd_.get(), F_GETFL, 0);
        ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
    }

    // For a client that stopped blocking: how many bytes the kernel took.
    std::size_t send_without_waiting(std::string_view bytes) {
        std::size_t total = 0;
        while (total < bytes.size()) {
            const auto sent = ::send(fd_.get(), bytes.data() + total, bytes.size() - total, MSG_NOSIGNAL);
            if (sent <= 0) {
                break;
            }
            total += static_cast<std::size_t>(sent);
        }
        return total;
    }

    // The next line without its line feed; none at the deadline or when the
    // peer closed first.
    std::optional<std::string> read_line(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd entry{fd_.get(), POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[65536];
            const auto got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // The next line that is not an unsolicited event: a running engine sends
    // events (telemetry ten times a second) between the replies.
    std::optional<std::string> read_reply(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
            if (!line || !line->starts_with("{\"event\":")) {
                return line;
            }
        }
    }

    // True when the peer closed the connection (end of stream or reset)
    // within the deadline; data that arrives first is skipped.
    bool closed_by_peer(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd entry{fd_.get(), POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char chunk[65536];
            if (::recv(fd_.get(), chunk, sizeof chunk, 0) <= 0) {
                return true;
            }
        }
    }

    void close() { fd_.close(); }

private:
    platform::process::OwnedFd fd_;
    bool connected_ = false;
    std::string buffer_;
};

}  // namespace support
