#include "airplay/receivers.hpp"

#include <sys/wait.h>

#include <csignal>

#include "common/logging.hpp"

namespace airplay {

void stop_mdns_services(std::vector<pid_t> announcement_pids) {
    common::log_info("[NativeReceiver] Stopping mDNS services...");
    for (const pid_t pid : announcement_pids) {
        // pid 0 or below would signal a whole process group.
        if (pid <= 0) {
            continue;
        }
        if (::kill(pid, SIGKILL) == 0) {
            // Our own child: reaping it keeps no zombie for the rest of the run.
            ::waitpid(pid, nullptr, 0);
        }
    }
    common::log_info("[NativeReceiver] \u2713 mDNS services stopped");
}

}  // namespace airplay
