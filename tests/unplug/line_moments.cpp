/*
 * Runs a test's armed action once, on the thread whose call matches, just ahead of the real system
 * call. Arming stores the action and its flag under one lock; the replaced call takes both back
 * under that lock and runs the action after releasing it, so an action may itself read, sleep or
 * arm another.
 */
#include "line_moments.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

// This file defines read(2) and nanosleep(2) for the whole test program: every caller (the
// serial layer, the poll cycle's sleep, Qt, the simulated supply) reaches these first, and
// each passes straight on to the C library's own unless an armed moment matches.

namespace {

std::mutex armedLock;
std::atomic<bool> readArmed{false};
dev_t readDevice = 0;
std::function<void()> readAction;
std::atomic<bool> waitArmed{false};
std::function<void()> waitAction;

bool IsDevice(int fd, dev_t device)
{
    struct stat info {};
    // Comparing device numbers rather than paths also matches a descriptor opened through a
    // symbolic link.
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

std::function<void()> TakeReadAction(int fd)
{
    // Spares unrelated reads the lock and the fstat; the check is repeated under the lock because
    // another thread may have taken the action meanwhile.
    if (!readArmed)
        return {};
    std::lock_guard<std::mutex> lock(armedLock);
    if (!readArmed || !IsDevice(fd, readDevice))
        return {};
    readArmed = false;
    return std::exchange(readAction, {});
}

std::function<void()> TakeWaitAction(const timespec *request)
{
    // Only a request of exactly 0 s and 100,000,000 ns matches; 1.1 s has the same tv_nsec but
    // passes by.
    if (!waitArmed || request == nullptr || request->tv_sec != 0 || request->tv_nsec != 100'000'000)
        return {};
    std::lock_guard<std::mutex> lock(armedLock);
    if (!waitArmed)
        return {};
    waitArmed = false;
    return std::exchange(waitAction, {});
}

template <typename Function>
Function *Next(const char *name)
{
    // RTLD_NEXT skips this program's own definition, which would otherwise call itself without
    // end.
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void BeforeNextReadOf(const std::string &devicePath, std::function<void()> action)
{
    struct stat info {};
    stat(devicePath.c_str(), &info);
    std::lock_guard<std::mutex> lock(armedLock);
    readDevice = info.st_rdev;
    readAction = std::move(action);
    readArmed = true;
}

void InsideNextAnswerWait(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(armedLock);
    waitAction = std::move(action);
    waitArmed = true;
}

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    static auto *const next = Next<ssize_t(int, void *, size_t)>("read");
    if (auto action = TakeReadAction(fd))
        action();
    return next(fd, buffer, count);
}

extern "C" int nanosleep(const timespec *request, timespec *remaining)
{
    static auto *const next = Next<int(const timespec *, timespec *)>("nanosleep");
    if (auto action = TakeWaitAction(request))
        action();
    return next(request, remaining);
}
