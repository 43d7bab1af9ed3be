#pragma once
// The least a JSON-lines control server can do: accept on loopback and answer
// every line with one fixed reply, a thread per connection. The control
// server's throughput is measured against it with the same clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace bench_support {

class BareLineServer {
public:
    BareLineServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    BareLineServer(const BareLineServer&) = delete;
    BareLineServer& operator=(const BareLineServer&) = delete;
    ~BareLineServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(listener_);
        std::lock_guard lock(mutex_);
        for (const int fd : connections_) ::shutdown(fd, SHUT_RDWR);
        for (auto& thread : threads_) thread.join();
        for (const int fd : connections_) ::close(fd);
    }

    std::uint16_t port() const { return port_; }

private:
    void accept_loop() {
        pthread_setname_np(pthread_self(), "bare-accept");
        while (true) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(mutex_);
            connections_.push_back(fd);
            threads_.emplace_back([fd] { answer(fd); });
        }
    }

    static void answer(int fd) {
        pthread_setname_np(pthread_self(), "bare-conn");
        static constexpr std::string_view kReply = "{\"message_id\":1,\"ok\":true,\"data\":{\"pong\":true}}\n";
        char buffer[4096];
        std::vector<char> replies;
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) return;
            replies.clear();
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] == '\n') replies.insert(replies.end(), kReply.begin(), kReply.end());
            }
            std::size_t sent = 0;
            while (sent < replies.size()) {
                const ssize_t wrote = ::write(fd, replies.data() + sent, replies.size() - sent);
                if (wrote <= 0) return;
                sent += static_cast<std::size_t>(wrote);
            }
        }
    }

    int listener_;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> threads_;
};

}  // namespace bench_support
