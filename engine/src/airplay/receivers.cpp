#include "airplay/receivers.hpp"

#include <sys/wait.h>

#include <csignal>
#include <iostream>

namespace airplay {

void stop_mdns_services(std::vector<pid_t> announcement_pids) {
    std::cout << "[NativeReceiver] Stopping mDNS services...\n";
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
    std::cout << "[NativeReceiver] \u2713 mDNS services stopped\n" << std::flush;
}

}  // namespace airplay
