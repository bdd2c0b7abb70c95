/*
 * Starts psu-sim with fork and execv, its standard output on a pipe, and takes the first line it
 * prints as its serial end. The constructor returns only when that line has arrived, so SerialEnd
 * can be used at once. The destructor stops a child that has not been waited for and closes the
 * pipe.
 */
#pragma once

#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// psu-sim running as a child process, with the serial end it printed.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char *> argv{const_cast<char *>(PSU_SIM_PATH)};
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(PSU_SIM_PATH, argv.data());
            // _exit leaves out the exit handlers and buffered output copied from the parent.
            _exit(127);
        }
        // While the parent held this end, a child that died early would bring no end of file, only
        // the timeout.
        close(out[1]);
        out_ = out[0];
        serialEnd_ = FirstLine();
    }
    ~SimProcess()
    {
        if (pid_ > 0)
            Stop();
        close(out_);
    }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    const std::string &SerialEnd() const { return serialEnd_; }

    // SIGTERM, then the exit status (or -1 when it did not exit normally).
    int Stop()
    {
        kill(pid_, SIGTERM);
        return Wait();
    }

    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Tells the destructor that the child has been reaped.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string FirstLine()
    {
        std::string line;
        char c;
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0 || read(out_, &c, 1) != 1)
                throw std::runtime_error("psu-sim printed no serial end");
            if (c == '\n')
                return line;
            line += c;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string serialEnd_;
};
