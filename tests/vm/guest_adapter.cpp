#include "guest_adapter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

bool AdapterThereWithin(bool wanted, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((access(kAdapterPath, F_OK) == 0) != wanted) {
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

}  // namespace

bool PullAdapter()
{
    AskHost("pull");
    return AdapterThereWithin(false, std::chrono::seconds(20));
}

bool PlugAdapter()
{
    AskHost("plug");
    return AdapterThereWithin(true, std::chrono::seconds(20));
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
