#include "guest_adapter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <sys/klog.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *kGadget = "/sys/kernel/config/usb_gadget/meltrion";

// A device counts as there once it opens: its node appears a moment before its driver lets it
// be opened (ENXIO or ENODEV until then), as a USB device is set up.
bool Openable(const char *path)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool ThereWithin(const char *path, bool wanted, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((wanted ? Openable(path) : access(path, F_OK) == 0) != wanted) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The host reads the console line by line; the request must not wait in a buffer.
void AskHost(const char *request)
{
    std::printf("@vm %s\n", request);
    std::fflush(stdout);
}

bool WriteGadgetFile(const std::string &name, const std::string &text)
{
    std::ofstream file(std::string(kGadget) + "/" + name);
    file << text << std::flush;
    return bool(file);
}

// The processes with a descriptor on the device at this path.
std::set<std::string> HoldersOf(const std::string &devicePath)
{
    std::set<std::string> holders;
    std::error_code error;
    for (const auto &process : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code none;
        for (const auto &entry : std::filesystem::directory_iterator(process.path() / "fd", none))
            if (std::filesystem::read_symlink(entry.path(), none) == devicePath)
                holders.insert(process.path().filename().string());
    }
    return holders;
}

std::string FirstUdc()
{
    for (const auto &entry : std::filesystem::directory_iterator("/sys/class/udc"))
        return entry.path().filename().string();
    return {};
}

}  // namespace

bool PullAdapter()
{
    AskHost("pull");
    return ThereWithin(kAdapterPath, false, std::chrono::seconds(20));
}

bool PlugAdapter()
{
    AskHost("plug");
    return ThereWithin(kAdapterPath, true, std::chrono::seconds(20));
}

int DescriptorOn(const std::string &devicePath)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor kept on a device that went away names it as deleted.
        const std::string target = std::filesystem::read_symlink(entry.path(), error);
        if (target == devicePath || target == devicePath + " (deleted)")
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

bool UnbindGadget()
{
    // The unbind hangs ttyGS0 up, and guest_init.sh's relay to psu-sim opens it again in a new
    // process; until then the gadget would drop what the host sends.
    const std::set<std::string> relay = HoldersOf("/dev/ttyGS0");
    // An empty name unbinds; a write of no bytes would not reach the kernel at all.
    if (!WriteGadgetFile("UDC", "\n") || !ThereWithin(kAcmPath, false, std::chrono::seconds(20)))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::set<std::string> now = HoldersOf("/dev/ttyGS0");
        if (!now.empty() && std::none_of(now.begin(), now.end(), [&](const std::string &pid) { return relay.count(pid); }))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool BindGadget(unsigned vendor, unsigned product)
{
    char ids[2][8];
    std::snprintf(ids[0], sizeof ids[0], "%#06x", vendor);
    std::snprintf(ids[1], sizeof ids[1], "%#06x", product);
    return WriteGadgetFile("idVendor", ids[0]) && WriteGadgetFile("idProduct", ids[1])
           && WriteGadgetFile("UDC", FirstUdc()) && ThereWithin(kAcmPath, true, std::chrono::seconds(20));
}

int LastControlLineState()
{
    std::string log(size_t(klogctl(10 /* SYSLOG_ACTION_SIZE_BUFFER */, nullptr, 0)), '\0');
    log.resize(size_t(std::max(0, klogctl(3 /* SYSLOG_ACTION_READ_ALL */, log.data(), int(log.size())))));
    constexpr std::string_view request = "req21.22 v";
    const size_t at = log.rfind(request);
    return at == std::string::npos ? -1 : std::stoi(log.substr(at + request.size(), 4), nullptr, 16);
}
