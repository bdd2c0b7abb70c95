#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/mqtt/child_process.h"

// A port on the loopback that nothing listens on just now.
int FreeLoopbackPort();

// Waits up to `seconds` until something accepts connections on the loopback port.
bool Listening(int port, int seconds = 20);

// Mosquitto from the system, on loopback ports of its own, with a configuration the test writes.
// The configuration's extra lines add listeners or authentication; the plain listener on
// Port() always takes anonymous subscribers.
class Broker {
public:
    Broker(const std::filesystem::path &dir, const std::string &extraConfig = "");

    int Port() const { return port_; }
    void Start();
    void Kill();  // SIGKILL: no goodbye to anyone, as in a crash

private:
    std::filesystem::path dir_;
    int port_;
    int starts_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// socat between the loopback port Port() and another port, for taking the network away and
// giving it back while both ends live on.
class Relay {
public:
    Relay(const std::filesystem::path &dir, int target);

    int Port() const { return port_; }
    void Start();
    void Cut();  // every connection through it closed, and no new ones

private:
    std::filesystem::path dir_;
    int port_;
    int target_;
    std::unique_ptr<ChildProcess> process_;
};
