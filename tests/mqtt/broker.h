#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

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
    // A partition: the connections stay open, and nothing passes either way until Resume.
    void Pause();
    void Resume();

private:
    std::filesystem::path dir_;
    int port_;
    int target_;
    std::unique_ptr<ChildProcess> process_;
};

// Aedes (from npm, tests/mqtt/aedes), a broker other than Mosquitto that speaks MQTT 3.1.1
// only. A publish whose "topic payload" matches the regular expression `refused` it refuses
// the way Aedes refuses one: by closing the publisher's connection without a word.
class AedesBroker {
public:
    AedesBroker(const std::filesystem::path &dir, const std::string &refused = "");

    int Port() const { return port_; }

private:
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

// RabbitMQ with its MQTT plugin (MQTT 3.1.1 only), as a node of its own on the loopback: its
// own node name, ports, epmd, folders, configuration and HOME under `dir`, so that it meets no
// other node on the machine. It takes several seconds to start: tests share one.
class RabbitBroker {
public:
    // Killed with its epmd when it goes: the test's data goes with its folder. The
    // configuration's extra lines add listeners.
    explicit RabbitBroker(const std::filesystem::path &dir, const std::string &extraConfig = "");

    int Port() const { return mqttPort_; }
    // A user and what it may do, as rabbitmqctl takes them: regular expressions over the
    // resource names for configure, write and read, and over the routing keys (MQTT topics with
    // '.' for '/') it may write on the MQTT exchange.
    void AddUser(const std::string &name, const std::string &password, const std::string &write,
                 const std::string &topicWrite = ".*");

private:
    void Control(const std::vector<std::string> &args);

    std::filesystem::path dir_;
    std::vector<std::pair<std::string, std::string>> environment_;
    int mqttPort_;
    std::unique_ptr<ChildProcess> epmd_;
    std::unique_ptr<ChildProcess> node_;
};

// A TCP listener on the loopback that lets connections in and never says a word, as a
// broker that hangs would.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    int Port() const { return port_; }
    // The connections made to it so far.
    int Connections();

private:
    int socket_;
    int port_;
    std::vector<int> accepted_;
};
