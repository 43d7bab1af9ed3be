#include "bare_paced_program.hpp"

#include <epoxy/gl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bare_gl_context.hpp"
#include "process_status.hpp"

namespace bench_support {
namespace {

using Clock = std::chrono::steady_clock;

// What the child writes back through its pipe, as plain bytes.
struct Report {
    std::uint64_t frames;
    double seconds;
    double cpu_seconds;
    long rss_kib;
    char error[256];
};

// The same counters the engine's CPU is read from, all threads included.
double own_cpu_seconds() { return cpu_seconds(::getpid()); }

// steady_clock is CLOCK_MONOTONIC here, so its instants are absolute
// deadlines for clock_nanosleep.
void sleep_until(Clock::time_point deadline) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec at{};
    at.tv_sec = static_cast<time_t>(since_epoch.count() / 1'000'000'000);
    at.tv_nsec = static_cast<long>(since_epoch.count() % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

Report run_child(double fps, std::chrono::seconds warm_up, std::chrono::seconds measured,
                 const std::function<FrameWork(std::string& error)>& prepare) {
    Report report{};
    std::string error;
    auto context = BareGlContext::create(error);
    FrameWork work = context ? prepare(error) : FrameWork{};
    if (!work) {
        std::snprintf(report.error, sizeof report.error, "%s", error.empty() ? "no frame work" : error.c_str());
        return report;
    }
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    const auto started = Clock::now();
    const auto measure_from = started + warm_up;
    const auto measure_until = measure_from + measured;
    bool measuring = false;
    double cpu_at_start = 0.0;
    auto next = started;
    for (;;) {
        const auto now = Clock::now();
        if (!measuring && now >= measure_from) {
            measuring = true;
            cpu_at_start = own_cpu_seconds();
        }
        if (now >= measure_until) break;
        if (!work()) {
            std::snprintf(report.error, sizeof report.error, "the frame work failed");
            return report;
        }
        if (measuring) ++report.frames;
        next += interval;
        // Behind by more than a frame: the owed frames are dropped, not
        // rendered in a burst, as the engine's loop does.
        if (Clock::now() > next + interval) next = Clock::now();
        sleep_until(next);
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - measure_from).count();
    report.cpu_seconds = own_cpu_seconds() - cpu_at_start;
    report.rss_kib = resident_kib(::getpid());
    return report;
}

}  // namespace

PacedRun run_paced_program(double fps, std::chrono::seconds warm_up, std::chrono::seconds measured,
                           const std::function<FrameWork(std::string& error)>& prepare) {
    PacedRun run;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        run.error = "Failed to make a pipe";
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const Report report = run_child(fps, warm_up, measured, prepare);
        const ssize_t written = ::write(pipe_ends[1], &report, sizeof report);
        ::_exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    if (child < 0) {
        ::close(pipe_ends[0]);
        run.error = "Failed to fork the reference program";
        return run;
    }
    // Set-up (a shader build, a decoder) gets a minute beyond the run.
    const auto give_up = Clock::now() + warm_up + measured + std::chrono::seconds(60);
    Report report{};
    std::size_t got = 0;
    while (got < sizeof report && Clock::now() < give_up) {
        pollfd entry{pipe_ends[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
        if (::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) continue;
        const ssize_t read = ::read(pipe_ends[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    ::close(pipe_ends[0]);
    if (got < sizeof report) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got < sizeof report) {
        run.error = "the reference program ended without a report";
        return run;
    }
    run.frames = report.frames;
    run.seconds = report.seconds;
    run.cpu_seconds = report.cpu_seconds;
    run.rss_kib = report.rss_kib;
    run.error = report.error;
    return run;
}

FrameWork clear_frame_work(std::uint32_t width, std::uint32_t height) {
    struct Target {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        ~Target() {
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
        }
    };
    auto target = std::make_shared<Target>();
    glCreateTextures(GL_TEXTURE_2D, 1, &target->texture);
    glTextureStorage2D(target->texture, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glCreateFramebuffers(1, &target->framebuffer);
    glNamedFramebufferTexture(target->framebuffer, GL_COLOR_ATTACHMENT0, target->texture, 0);
    return [target] {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearNamedFramebufferfv(target->framebuffer, GL_COLOR, 0, black);
        glFinish();
        return glGetError() == GL_NO_ERROR;
    };
}

}  // namespace bench_support
