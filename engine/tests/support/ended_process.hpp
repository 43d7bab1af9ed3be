#pragma once
// A process id that no process holds any more: a child that has ended and
// been reaped. Stands in for the writer of a file left by a killed process.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

inline pid_t ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace support
