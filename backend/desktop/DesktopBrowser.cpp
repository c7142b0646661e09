/*
 * Checks an address, starts the opener as a child process, and keeps the child's pid so that a
 * later call can collect its exit status without blocking.
 */
#include "backend/desktop/DesktopBrowser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"

extern char** environ;

namespace hf {

DesktopBrowser::~DesktopBrowser() { Reap(); }

void DesktopBrowser::Reap() {
    // With WNOHANG, waitpid gives 0 while the child still runs, so those pids stay; a collected
    // child or an error drops the entry.
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                   running_.end());
}

void DesktopBrowser::OpenAddress(const std::string& address) {
    Reap();
    if (!IsWebAddress(address)) return LogRefusedAddress(address);
    log::Write("Browser: open " + log::Printable(address));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener reads nothing of ours, and what it prints goes to the log's stream, not to the
    // standard output that carries the state dump.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // Copies, because argv wants writable char pointers; they need to last only until the spawn
    // returns.
    std::string program = opener_, argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        log::Write("Browser: " + opener_ + " could not be started: " + std::strerror(rc));
        return;
    }
    running_.push_back(pid);
}

}  // namespace hf
