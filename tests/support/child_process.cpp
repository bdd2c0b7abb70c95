#include "tests/support/child_process.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// The child is made by posix_spawn: between a fork and its exec only async-signal-safe calls
// are allowed, and the tests' own threads (a subscriber's loop, a far end) may hold the
// allocator's or the environment's lock at the fork. Everything the child needs, the argument
// and environment arrays and the file actions, is made here beforehand.
class SpawnPlan {
public:
    SpawnPlan(const std::vector<std::string> &argv, const ChildProcess::Setup &setup, int outputPipe)
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        // A group of its own, so that a signal to the group reaches socat's forked relays and
        // nothing of the test; the signals as a freshly started program has them, whatever
        // the spawning thread had blocked or ignored.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);

        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (outputPipe >= 0)
            posix_spawn_file_actions_adddup2(&actions_, outputPipe, STDOUT_FILENO);
        else
            Redirect(setup.stdoutFile, STDOUT_FILENO);
        Redirect(setup.stderrFile, STDERR_FILENO);

        for (const std::string &arg : argv)
            args_.push_back(const_cast<char *>(arg.c_str()));
        args_.push_back(nullptr);

        // The test's environment with the setup's variables put in or replaced.
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            bool replaced = false;
            for (const auto &[name, value] : setup.environment)
                replaced = replaced || variable.compare(0, name.size() + 1, name + "=") == 0;
            if (!replaced)
                environment_.push_back(variable);
        }
        for (const auto &[name, value] : setup.environment)
            environment_.push_back(name + "=" + value);
        for (const std::string &variable : environment_)
            envp_.push_back(const_cast<char *>(variable.c_str()));
        envp_.push_back(nullptr);
    }
    ~SpawnPlan()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnPlan(const SpawnPlan &) = delete;
    SpawnPlan &operator=(const SpawnPlan &) = delete;

    pid_t Spawn()
    {
        pid_t pid = -1;
        const int error = posix_spawn(&pid, args_[0], &actions_, &attributes_, args_.data(), envp_.data());
        if (error != 0)
            throw std::runtime_error(std::string("cannot start ") + args_[0] + ": " + std::strerror(error));
        return pid;
    }

private:
    // An empty name leaves the test's own stream.
    void Redirect(const std::string &file, int to)
    {
        if (!file.empty())
            posix_spawn_file_actions_addopen(&actions_, to, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    std::vector<char *> args_;
    std::vector<std::string> environment_;
    std::vector<char *> envp_;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const Setup &setup)
{
    int output[2] = {-1, -1};
    if (setup.readOutput && pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    try {
        pid_ = SpawnPlan(argv, setup, output[1]).Spawn();
    } catch (...) {
        if (setup.readOutput) {
            close(output[0]);
            close(output[1]);
        }
        throw;
    }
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
