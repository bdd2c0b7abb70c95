#include "serial/com_port.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "serial/exclusive_open.h"
#include "serial/held_lines.h"
#include "serial/line_settings.h"
#include "serial/modem_lines.h"
#include "serial/transmit_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace com_error_text;

// The line's timeouts, kept here because a tty has none of its own that could express them.
Clock::duration readTimeout(int count)
{
    return milliseconds(10) * count + milliseconds(10);
}

Clock::duration writeTimeout(std::size_t count)
{
    return milliseconds(100) * count + milliseconds(1000);
}

// An adapter pulled out, or the far end of a pseudo-terminal closed.
bool deviceGone(int code)
{
    return code == EIO || code == ENXIO || code == ENODEV;
}

// Waits for the descriptor until the deadline; false when the deadline passed first.
// Returns early (true) on any readiness, hang-up included: the next call reports that.
bool waitUntil(int fd, short events, Clock::time_point deadline, int &code)
{
    for (;;) {
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // Rounded up, so that the wait never ends a fraction of a millisecond early.
        auto ms = std::chrono::ceil<milliseconds>(left).count();
        pollfd p{fd, events, 0};
        int ready = poll(&p, 1, static_cast<int>(ms));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR) {
            code = errno;
            return true;
        }
    }
}

} // namespace

struct TComPort::Impl {
    std::string port = "ttyS0";
    int fd = -1;               // the device, while the line is up
    bool connected = false;    // the program's, from Open to Close, also once the line is lost
    int lostCode = 0;          // why the line was lost; 0 while it is up or closed
    termios before{};          // the device's settings before Open
    std::vector<std::function<void(bool)>> listeners;

    bool lineUp() const { return fd >= 0; }

    void notify(bool up)
    {
        auto toCall = listeners;
        for (auto &listener : toCall) {
            // A listener may itself open or close the port; the rest then hear only the news
            // that is still true.
            if (lineUp() != up)
                return;
            listener(up);
        }
    }

    void release(bool restore)
    {
        if (restore)
            restoreLineSettings(fd, before);
        // Only now: an ending process whose owner of the port never runs again still gives
        // the line its settings back, also in the middle of this.
        letGoOfLine(fd);
        releaseDescriptor(fd);
        fd = -1;
    }

    // A device that is gone cannot come back on this descriptor; letting go of it at once
    // lets a replugged adapter get its old name back and shows the loss to every listener.
    [[noreturn]] void fail(const char *text, int code)
    {
        if (deviceGone(code) && lineUp()) {
            release(false);
            lostCode = code;
            notify(false);
        }
        throw EComPort(text, code);
    }

    // A closed port fails as a bad descriptor; a lost line fails again as it was lost, so
    // that every tick after the loss says the same.
    void requireLine(const char *text)
    {
        if (!lineUp())
            fail(text, connected ? lostCode : EBADF);
    }
};

TComPort::TComPort() : impl_(std::make_unique<Impl>()) {}

TComPort::~TComPort()
{
    // The owner's listeners may already be gone at this point, so nobody is told.
    if (impl_->lineUp())
        impl_->release(true);
}

const std::string &TComPort::Port() const noexcept
{
    return impl_->port;
}

void TComPort::setPort(const std::string &name)
{
    if (name == impl_->port)
        return;
    if (!Connected()) {
        impl_->port = name;
        return;
    }
    Close();
    impl_->port = name;
    Open();
}

void TComPort::Open()
{
    if (Connected())
        return;
    int fd = openExclusive(devicePath(impl_->port));
    try {
        impl_->before = applyLineSettings(fd);
    } catch (...) {
        releaseDescriptor(fd);
        throw;
    }
    holdLine(fd, impl_->before);
    impl_->fd = fd;
    impl_->connected = true;
    impl_->lostCode = 0;
    impl_->notify(true);
    // A listener may have closed the port again; the read then fails on the closed port.
    if (int code = readModemStatus(impl_->fd))
        impl_->fail(kModemStatus, code);
}

void TComPort::Close()
{
    if (!Connected())
        return;
    if (!impl_->lineUp()) {
        // The device went away before: nothing is left to abandon or give back, and the
        // listeners heard of the line going down then.
        impl_->connected = false;
        impl_->lostCode = 0;
        return;
    }
    bool gone = false;
    if (tcflush(impl_->fd, TCIOFLUSH) != 0) {
        int code = errno;
        // A device that is gone has no transfers left to abandon: closing still succeeds.
        if (!deviceGone(code))
            throw EComPort(kPurge, code);
        gone = true;
    }
    impl_->release(!gone);
    impl_->connected = false;
    impl_->lostCode = 0;
    impl_->notify(false);
}

bool TComPort::Connected() const noexcept
{
    return impl_->connected;
}

bool TComPort::isLineLost() const noexcept
{
    return impl_->connected && !impl_->lineUp();
}

void TComPort::WriteStr(const std::string &text)
{
    impl_->requireLine(kWrite);
    auto deadline = Clock::now() + writeTimeout(text.size());
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(impl_->fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            impl_->fail(kWrite, errno);
        int code = 0;
        if (!waitUntil(impl_->fd, POLLOUT, deadline, code))
            impl_->fail(kWrite, ETIMEDOUT);
        if (code != 0)
            impl_->fail(kWrite, code);
    }
    // Handed over is not sent: the answer wait that follows a query starts once it is out.
    if (int code = waitUntilSent(impl_->fd, deadline))
        impl_->fail(kWrite, code);
}

int TComPort::InputCount()
{
    impl_->requireLine(kCount);
    int waiting = 0;
    if (ioctl(impl_->fd, FIONREAD, &waiting) != 0)
        impl_->fail(kCount, errno);
    return waiting;
}

int TComPort::ReadStr(std::string &text, int count)
{
    text.clear();
    impl_->requireLine(kRead);
    if (count <= 0)
        return 0;
    auto deadline = Clock::now() + readTimeout(count);
    std::string received(static_cast<std::size_t>(count), '\0');
    std::size_t got = 0;
    while (got < received.size()) {
        ssize_t n = read(impl_->fd, received.data() + got, received.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        // With the line's settings an empty queue reads as EAGAIN; end of file is a hang-up.
        if (n == 0)
            impl_->fail(kRead, EIO);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            impl_->fail(kRead, errno);
        int code = 0;
        if (!waitUntil(impl_->fd, POLLIN, deadline, code))
            break;
        if (code != 0)
            impl_->fail(kRead, code);
    }
    received.resize(got);
    text = std::move(received);
    return static_cast<int>(got);
}

void TComPort::addConnectionListener(std::function<void(bool connected)> listener)
{
    impl_->listeners.push_back(std::move(listener));
}
