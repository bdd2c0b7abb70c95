/*
 * Moves the process into its own mount namespace and covers /sys/class/tty there with an empty,
 * read-only tmpfs. The namespace has to come first, since it confines the mounts to this process
 * and, without root, brings the right to make them.
 */
#include "bench/long_run/hidden_system_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool WriteFile(const char *path, const std::string &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Without root, a user namespace that maps this user onto itself grants the mount.
bool EnterNamespaces(std::string &why)
{
    if (unshare(CLONE_NEWNS) == 0)
        return true;
    // Read before unshare, because inside a new user namespace the ids show as the overflow id
    // until the maps are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // An unprivileged process may write gid_map only after setgroups is denied, so the order
    // matters.
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        why = "the user namespace's id maps could not be written";
        return false;
    }
    return true;
}

}  // namespace

bool HideSystemSerialPorts(std::string &why)
{
    if (!EnterNamespaces(why))
        return false;
    // Private first, so the empty folder stays in this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/sys/class/tty", "tmpfs", MS_RDONLY, nullptr) != 0) {
        why = std::string("mount: ") + std::strerror(errno);
        return false;
    }
    return true;
}
