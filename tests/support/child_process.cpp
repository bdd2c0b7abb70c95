#include "tests/support/child_process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void Redirect(const std::string &file, int to)
{
    if (file.empty())
        return;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, to);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const Setup &setup)
{
    int output[2] = {-1, -1};
    if (setup.readOutput && pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        if (setup.readOutput)
            dup2(output[1], STDOUT_FILENO);
        else
            Redirect(setup.stdoutFile, STDOUT_FILENO);
        Redirect(setup.stderrFile, STDERR_FILENO);
        for (const auto &[name, value] : setup.environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid_, pid_);
    if (setup.readOutput) {
        close(output[1]);
        output_ = output[0];
    }
}

ChildProcess::~ChildProcess()
{
    if (Running()) {
        Signal(SIGKILL);
        Wait(std::chrono::seconds(10));
    }
    if (output_ >= 0)
        close(output_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (char c; output_ >= 0;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{output_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 || read(output_, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    throw std::runtime_error("the program wrote no line");
}

void ChildProcess::Signal(int signal)
{
    if (pid_ > 0)
        kill(-pid_, signal);
}

bool ChildProcess::Running()
{
    return Wait(std::chrono::milliseconds(0)) == -1;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            const auto time = [](const timeval &t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
            cpu_ = time(usage.ru_utime) + time(usage.ru_stime);
            // What is left of the group (socat's relays) goes with its leader.
            kill(-pid_, SIGKILL);
            pid_ = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}
