#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// A program run by a test in a process group of its own, its output in files, killed with
// its group when the object goes.
class ChildProcess {
public:
    struct Setup {
        std::string stdoutFile = "/dev/null";
        std::string stderrFile = "/dev/null";
        std::vector<std::pair<std::string, std::string>> environment;
    };

    ChildProcess(const std::vector<std::string> &argv, const Setup &setup);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The whole group: socat's forked relays go with it.
    void Signal(int signal);
    // The exit status, or 128 + the signal that ended it; -1 when it still runs at the timeout.
    int Wait(std::chrono::milliseconds timeout);
    bool Running();
    // User and system time the program used, once it has been waited for.
    std::chrono::microseconds Cpu() const { return cpu_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::chrono::microseconds cpu_{0};
};
