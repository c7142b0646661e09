// Child processes of the score server, its tests and its benchmark: started with fork and execv (never
// a shell), dying with their parent, holding no descriptor of the parent's but the pipe they are given.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

namespace hf::scores {

// A loopback TCP port that was free a moment ago (bound to port 0 and released), or 0.
int FreeLoopbackPort();

struct ChildOptions {
    int deathSignal = SIGKILL;  // sent to the child when the process that started it dies
    bool ownGroup = false;      // its own process group, so that stopping it stops what it started
    bool pipeOutput = false;    // its standard output comes back through a pipe
};

// Starts args[0] with args; -1 when it could not fork. With pipeOutput, *outFd is the read end.
pid_t SpawnChild(const std::vector<std::string>& args, const ChildOptions& options, int* outFd = nullptr);

// Sends sig and waits for the child; with ownGroup, then kills whatever of its group outlived it.
void StopChild(pid_t pid, int sig = SIGTERM, bool ownGroup = false);

// A child that is stopped when this object goes; its output read a line at a time.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& args, bool ownGroup = true);
    // One line of its standard output without the newline; empty at its end.
    std::string ReadLine();
    void Stop(int sig = SIGTERM);

    pid_t pid = -1;

private:
    int out_ = -1;
    bool ownGroup_ = true;
};

}  // namespace hf::scores
