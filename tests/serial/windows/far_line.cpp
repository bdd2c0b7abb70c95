/*
 * Carries out each FarLine operation as one exchange over a loopback TCP connection: ask() sends a
 * command line and blocks until one reply line has come back. The other methods only word the
 * command and unpack the reply, so the far side has answered by the time they return. Bytes of the
 * serial line travel as hex digits, because a raw newline among them would end the command or the
 * reply early.
 */
#include "tests/serial/windows/far_line.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        throw std::runtime_error(std::string(name) + " is not set: run the test through its ctest entry");
    return value;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, since a byte such as 0xff held in a signed char would shift to a negative index.
    // "u?\r" becomes "753f0d".
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

std::string unhex(const std::string &text)
{
    std::string bytes;
    // Comparing i + 1 keeps an empty text out of the loop; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

FarLine::FarLine()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("no sockets");
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::stoi(environment("MELTRION_FAR_END_PORT"))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("the far end does not answer");
    socket_ = s;
    Renew();
}

FarLine::~FarLine()
{
    closesocket(static_cast<SOCKET>(socket_));
    WSACleanup();
}

std::string FarLine::PortName()
{
    return environment("MELTRION_TEST_PORT");
}

std::string FarLine::ask(const std::string &command)
{
    SOCKET s = static_cast<SOCKET>(socket_);
    std::string line = command + "\n";
    if (send(s, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
        throw std::runtime_error("the far end went away");
    std::string reply;
    char c = 0;
    while (recv(s, &c, 1, 0) == 1 && c != '\n')
        reply.push_back(c);
    // c still holds the last byte received, so anything but a newline means the connection ended
    // before the reply did.
    if (c != '\n' || reply.rfind("error", 0) == 0)
        throw std::runtime_error("far end: " + command + ": " + reply);
    return reply;
}

void FarLine::Renew()
{
    ask("renew");
}

void FarLine::Send(const std::string &bytes)
{
    ask("send " + hex(bytes));
}

std::string FarLine::Receive(std::size_t expected, std::chrono::milliseconds limit)
{
    // The limit goes along as plain milliseconds: Receive(3) with the default limit asks "receive
    // 3 2000".
    return unhex(ask("receive " + std::to_string(expected) + " " + std::to_string(limit.count())));
}

void FarLine::HangUp()
{
    ask("hangup");
}

void FarLine::FillOutput()
{
    ask("fill");
}

std::string FarLine::Settings()
{
    return ask("settings");
}

std::string FarLine::LeaveConsoleSettings()
{
    return ask("console");
}
