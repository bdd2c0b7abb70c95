#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// A program run by a test or bench in a process group of its own, its output in files or
// read by the test, killed with its group when the object goes.
class ChildProcess {
public:
    struct Setup {
        std::string stdoutFile = "/dev/null";  // empty: the test's own
        std::string stderrFile = "/dev/null";  // empty: the test's own
        bool readOutput = false;  // standard output to ReadLine instead of stdoutFile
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
    // The next line of standard output (with Setup::readOutput), without its newline; raises
    // std::runtime_error when none comes within the time.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // User and system time the program used, once it has been waited for.
    std::chrono::microseconds Cpu() const { return cpu_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int status_ = -1;
    std::chrono::microseconds cpu_{0};
};
