/*
 * Answers modem-line requests on one chosen character device from the variables below and hands
 * the rest to the next ioctl the dynamic linker finds. PlayModemLines picks the device and resets
 * the state, the code under test then makes its requests, and the recorded list and line bits are
 * read back afterwards. One mutex guards that shared state.
 */
#include "tests/serial/played_modem_lines.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

std::mutex lock;
bool playing = false;
dev_t device = 0;
PlayedDriver driver;
int lines = 0;
std::vector<ModemRequest> requests;

bool IsModemRequest(unsigned long request)
{
    return request == TIOCMBIC || request == TIOCMBIS || request == TIOCMSET || request == TIOCMGET;
}

// Matches by device number, not by path, so any descriptor for the same terminal counts. The
// caller holds the lock.
bool OnPlayedDevice(int fd)
{
    struct stat info {};
    return playing && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

int Play(int fd, unsigned long request, int *arg)
{
    termios t{};
    tcgetattr(fd, &t);
    // Recorded before the request is judged, so a refused one is in the list too.
    requests.push_back({request, cfgetospeed(&t)});
    switch (request) {
    case TIOCMBIC:
        if (driver.clearError != 0) {
            errno = driver.clearError;
            return -1;
        }
        // With keepsDtrOn the DTR bit is taken out of the mask: clearing both lines leaves DTR
        // raised, yet the call reports success.
        lines &= ~(*arg & (driver.keepsDtrOn ? ~TIOCM_DTR : ~0));
        return 0;
    case TIOCMBIS:
        lines |= *arg;
        return 0;
    case TIOCMSET:
        lines = *arg;
        return 0;
    default:
        *arg = lines | TIOCM_CTS | TIOCM_DSR;
        return 0;
    }
}

} // namespace

void PlayModemLines(const std::string &devicePath, PlayedDriver played)
{
    struct stat info {};
    stat(devicePath.c_str(), &info);
    std::lock_guard<std::mutex> guard(lock);
    device = info.st_rdev;
    driver = played;
    lines = TIOCM_DTR | TIOCM_RTS;
    requests.clear();
    playing = true;
}

void StopPlayingModemLines()
{
    std::lock_guard<std::mutex> guard(lock);
    playing = false;
}

std::vector<ModemRequest> ModemRequests()
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

int PlayedLines()
{
    std::lock_guard<std::mutex> guard(lock);
    return lines & (TIOCM_DTR | TIOCM_RTS);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    // RTLD_NEXT skips this definition; calling ioctl by name would come straight back here.
    static auto *const next = reinterpret_cast<int (*)(int, unsigned long, ...)>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (IsModemRequest(request)) {
        std::lock_guard<std::mutex> guard(lock);
        if (OnPlayedDevice(fd))
            return Play(fd, request, static_cast<int *>(arg));
    }
    return next(fd, request, arg);
}
