#include "app/signal_thread.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"

namespace engine {
namespace {

sigset_t termination_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

std::string setup_error(std::string_view cause) {
    std::string message = "Error setting up signal handler: ";
    message += cause;
    return message;
}

std::string errno_text(int error_number) { return std::system_category().message(error_number); }

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

void report_signal(int signal_number, const SignalThread::SignalHandler& on_signal) {
    std::string message = "Received signal ";
    message += std::to_string(signal_number);
    message += ", shutting down gracefully...";
    common::log_info(message);
    // The thread must outlive a faulty handler, or a later signal would find
    // nobody listening and the process would ignore it for good.
    try {
        on_signal(signal_number);
    } catch (const std::exception& error) {
        std::string failed = "[Engine] Shutdown request for signal ";
        failed += std::to_string(signal_number);
        failed += " failed: ";
        failed += error.what();
        common::log_error(failed);
    } catch (...) {
        std::string failed = "[Engine] Shutdown request for signal ";
        failed += std::to_string(signal_number);
        failed += " failed with an unknown exception";
        common::log_error(failed);
    }
}

}  // namespace

common::Result<void> block_termination_signals() {
    const sigset_t signals = termination_signals();
    const int result = pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (result != 0) {
        return common::fail(setup_error(errno_text(result)));
    }
    return {};
}

struct SignalThread::Impl {
    SignalHandler on_signal;
    UniqueFd signal_fd;
    // Written to by stop(): a thread that waited for signals alone would
    // wait forever, and nobody could join it.
    UniqueFd wake_fd;
    common::OwnedThread thread;
    std::mutex stop_mutex;

    void run() {
        std::array<pollfd, 2> watched{};
        watched[0] = pollfd{signal_fd.get(), POLLIN, 0};
        watched[1] = pollfd{wake_fd.get(), POLLIN, 0};
        for (;;) {
            const int ready = ::poll(watched.data(), watched.size(), -1);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                std::string message = "[Engine] Signal thread stopped: ";
                message += errno_text(errno);
                common::log_error(message);
                return;
            }
            // Signals first: one that arrived together with the stop request
            // is still reported rather than lost.
            if ((watched[0].revents & POLLIN) != 0) {
                drain_signals();
            }
            if ((watched[1].revents & POLLIN) != 0) {
                return;
            }
        }
    }

    void drain_signals() {
        for (;;) {
            signalfd_siginfo info{};
            const ssize_t bytes_read = ::read(signal_fd.get(), &info, sizeof info);
            if (bytes_read != static_cast<ssize_t>(sizeof info)) {
                return;  // EAGAIN: nothing more pending.
            }
            report_signal(static_cast<int>(info.ssi_signo), on_signal);
        }
    }
};

SignalThread::SignalThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SignalThread::~SignalThread() { stop(); }

common::Result<std::unique_ptr<SignalThread>> SignalThread::start(SignalHandler on_signal) {
    if (!on_signal) {
        return common::fail(setup_error("no shutdown action was given"));
    }
    const sigset_t signals = termination_signals();
    sigset_t current;
    const int mask_result = pthread_sigmask(SIG_BLOCK, nullptr, &current);
    if (mask_result != 0) {
        return common::fail(setup_error(errno_text(mask_result)));
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&current, signal_number) != 1) {
            return common::fail(setup_error("the termination signals are not blocked; call "
                                            "block_termination_signals() before starting any thread"));
        }
    }

    auto impl = std::make_unique<Impl>();
    impl->on_signal = std::move(on_signal);
    impl->signal_fd = UniqueFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!impl->signal_fd.valid()) {
        return common::fail(setup_error(errno_text(errno)));
    }
    impl->wake_fd = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!impl->wake_fd.valid()) {
        return common::fail(setup_error(errno_text(errno)));
    }
    try {
        Impl* running = impl.get();
        impl->thread = common::OwnedThread("ov-signals", [running] { running->run(); });
    } catch (const std::system_error& error) {
        return common::fail(setup_error(error.what()));
    }
    return std::unique_ptr<SignalThread>(new SignalThread(std::move(impl)));
}

void SignalThread::stop() {
    std::lock_guard lock(impl_->stop_mutex);
    if (!impl_->thread.joinable()) {
        return;
    }
    const std::uint64_t wake = 1;
    // An eventfd write only fails when the counter would overflow, which a
    // single write after at most a few others cannot do.
    (void)::write(impl_->wake_fd.get(), &wake, sizeof wake);
    impl_->thread.join();
}

}  // namespace engine
