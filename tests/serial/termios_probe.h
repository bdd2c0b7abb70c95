#pragma once

#include <gtest/gtest.h>
#include <termios.h>

// The settings of a pseudo-terminal as the next program would find them, read from the master
// (whose termios requests act on the slave's settings).

inline termios SettingsOf(int master)
{
    termios t{};
    EXPECT_EQ(tcgetattr(master, &t), 0);
    return t;
}

// Leaves the settings another program might have: a cooked terminal with XON/XOFF and two
// stop bits, at the given speed. Returns them as the pseudo-terminal holds them (it keeps
// every byte 8 bits wide and without parity, whatever it is told).
inline termios LeaveConsoleLikeSettings(int master, speed_t speed = B9600)
{
    termios t = SettingsOf(master);
    t.c_iflag = ICRNL | IXON | IXOFF;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag |= CSTOPB | HUPCL;
    t.c_cflag &= ~CLOCAL;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    EXPECT_EQ(tcsetattr(master, TCSANOW, &t), 0);
    return SettingsOf(master);
}

inline speed_t SpeedOf(int master)
{
    const termios t = SettingsOf(master);
    return cfgetospeed(&t);
}

inline void ExpectSameSettings(const termios &actual, const termios &expected)
{
    EXPECT_EQ(actual.c_iflag, expected.c_iflag);
    EXPECT_EQ(actual.c_oflag, expected.c_oflag);
    EXPECT_EQ(actual.c_cflag, expected.c_cflag);
    EXPECT_EQ(actual.c_lflag, expected.c_lflag);
    EXPECT_EQ(cfgetispeed(&actual), cfgetispeed(&expected));
    EXPECT_EQ(cfgetospeed(&actual), cfgetospeed(&expected));
    EXPECT_EQ(actual.c_cc[VMIN], expected.c_cc[VMIN]);
    EXPECT_EQ(actual.c_cc[VTIME], expected.c_cc[VTIME]);
}
