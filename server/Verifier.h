#pragma once
// A verifier: reads runs from the stream as one consumer of the group, replays each on this machine's
// content and commits the verdict. Any number of them, on any machines, can share one Redis.
#include <atomic>
#include <string>
#include <sys/types.h>

#include "app/scores/Verify.h"

namespace hf::scores {

struct VerifierOptions {
    std::string redis;       // HOST:PORT[,HOST:PORT...]
    int streams = 1;         // the verification streams (the front ends' --streams)
    int replicasAck = 0;     // replicas that must hold a verdict before its entry is deleted
    int keepSessions = 64;   // sessions whose game is kept for their next cut (about 1.2 MiB each)
    std::string name;        // the consumer's name: stable across restarts, so its unfinished runs are its own to finish
    std::string contentDir;
    int claimIdleMs = 30000;  // runs a silent consumer held this long are taken over
    pid_t parent = 0;         // started by a front end: stop when it is gone (as well as on its signal)
    SessionLimits limits;     // a session's length and the CPU a replay may take
};

// Runs until `stop`; exit status.
int RunVerifier(const VerifierOptions& options, const std::atomic<bool>& stop);

}  // namespace hf::scores
