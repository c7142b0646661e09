/*
 * Starts child processes and ties their lives to the parent's. SpawnChild forks and executes,
 * StopChild signals and reaps, and Child joins the two with a pipe that ReadLine reads until Stop
 * closes it.
 */
#include "server/Process.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hf::scores {

int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // The port field is still zero, so the kernel picks a port and getsockname reads it back.
    // Nothing reserves it after the close.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

pid_t SpawnChild(const std::vector<std::string>& args, const ChildOptions& options, int* outFd) {
    if (args.empty()) return -1;
    int fds[2] = {-1, -1};
    if (options.pipeOutput && pipe(fds) != 0) return -1;
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Linux sends this signal when the thread that forked ends, so start children from a
        // thread that outlives them.
        prctl(PR_SET_PDEATHSIG, options.deathSignal);
        if (getppid() != parent) _exit(1);  // the parent died before the line above
        if (options.ownGroup) setpgid(0, 0);
        if (options.pipeOutput) dup2(fds[1], 1);
        // Must follow dup2: it closes both original pipe ends and leaves descriptors 0 to 2 open.
        close_range(3, ~0u, 0);
        sigset_t none;
        sigemptyset(&none);
        // A blocked signal mask survives execv and could hold back the SIGTERM sent by StopChild.
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (options.pipeOutput) {
        // While the parent held this end open, ReadLine could not see the end of the output.
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
        } else if (outFd) {
            *outFd = fds[0];
        } else {
            close(fds[0]);
        }
    }
    return pid;
}

void StopChild(pid_t pid, int sig, bool ownGroup) {
    // kill() takes 0 and negative numbers as process groups, or as every process for -1.
    if (pid <= 0) return;
    kill(pid, sig);
    int status;
    waitpid(pid, &status, 0);
    if (ownGroup) kill(-pid, SIGKILL);
}

bool Child::Start(const std::vector<std::string>& args, bool ownGroup) {
    Stop();
    ownGroup_ = ownGroup;
    pid = SpawnChild(args, ChildOptions{SIGKILL, ownGroup, true}, &out_);
    return pid > 0;
}

std::string Child::ReadLine() {
    // Blocks until a newline or the end; a blank line and the end both give an empty string.
    std::string line;
    char c;
    while (out_ >= 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void Child::Stop(int sig) {
    StopChild(pid, sig, ownGroup_);
    // Makes a second Stop, such as the destructor's, signal nothing.
    pid = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
}

}  // namespace hf::scores
