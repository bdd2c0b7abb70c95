/*
 * Gives the MQTT tests their network peers: brokers and a relay run as child processes, and a
 * listening socket held in the test itself. Each process gets a port from FreeLoopbackPort, is
 * launched with its log in the caller's folder, and counts as up once Listening can connect to it;
 * otherwise an exception names what failed. Broker and Relay launch in Start, which must come
 * before any call that signals them, while AedesBroker and RabbitBroker launch in their
 * constructors.
 */
#include "tests/mqtt/broker.h"

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port and address go in network byte order: port 1883, 0x075B, is stored as the bytes 07 5B. Port
// 0 leaves the choice to the kernel.
sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// Binds to port 0 and reads back the number the kernel chose. The socket is closed before
// returning so that the program under test can bind the port itself.
int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    close(s);
    return ntohs(address.sin_port);
}

// Tries a fresh socket every 20 ms until one connects. The deadline is checked before each
// attempt, so 0 seconds returns false without trying. The server sees the successful probe as a
// connection that closes without sending anything.
bool Listening(int port, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        const bool ok = connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        close(s);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Broker::Broker(const std::filesystem::path &dir, const std::string &extraConfig)
    : dir_(dir), port_(FreeLoopbackPort())
{
    std::ofstream config(dir_ / "mosquitto.conf");
    // Run as root, mosquitto would switch to its own user, who may not read this folder.
    if (geteuid() == 0)
        config << "user root\n";
    // With per_listener_settings, allow_anonymous belongs to the listener above it, so listeners
    // in extraConfig set their own access. Lines of extraConfig that come before a new "listener"
    // line still apply to the plain one.
    config << "persistence false\n"
              "log_dest stderr\n"
              "log_type all\n"
              "per_listener_settings true\n"
              "listener " << port_ << " 127.0.0.1\n"
              "allow_anonymous true\n"
           << extraConfig;
}

// May be called again after Kill, with the same port and configuration; the logs are then
// mosquitto.1.log, mosquitto.2.log and so on. The new process is launched before the old
// ChildProcess is destroyed, so without Kill first the port would still be taken.
void Broker::Start()
{
    ChildProcess::Setup setup;
    setup.stderrFile = (dir_ / ("mosquitto." + std::to_string(++starts_) + ".log")).string();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{MOSQUITTO_PATH, "-c", (dir_ / "mosquitto.conf").string()}, setup);
    if (!Listening(port_))
        throw std::runtime_error("mosquitto does not listen; see " + setup.stderrFile);
}

void Broker::Kill()
{
    process_->Signal(SIGKILL);
    // Waits for the process to be gone, so that a following Start finds the port free.
    process_->Wait(std::chrono::seconds(10));
}

Relay::Relay(const std::filesystem::path &dir, int target) : dir_(dir), port_(FreeLoopbackPort()), target_(target) {}

// The probe in Listening goes through socat, so the target sees a short connection as well.
// reuseaddr lets a Start after Cut bind the port while old connections linger in the kernel.
void Relay::Start()
{
    ChildProcess::Setup setup;
    setup.stderrFile = (dir_ / "socat.log").string();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{SOCAT_PATH, "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
                                 "TCP:127.0.0.1:" + std::to_string(target_)},
        setup);
    if (!Listening(port_))
        throw std::runtime_error("socat does not listen");
}

// Only the processes stop; the kernel keeps their sockets, so peers can still write until the
// buffers fill, and new connections may complete in the backlog.
void Relay::Pause()
{
    process_->Signal(SIGSTOP);
}

void Relay::Resume()
{
    process_->Signal(SIGCONT);
}

void Relay::Cut()
{
    process_->Signal(SIGKILL);
    process_->Wait(std::chrono::seconds(10));
}

AedesBroker::AedesBroker(const std::filesystem::path &dir, const std::string &refused) : port_(FreeLoopbackPort())
{
    // Checked first, so that a missing package gives this message at once and not a timeout in
    // Listening.
    if (!std::filesystem::exists(std::filesystem::path(AEDES_DIR) / "node_modules" / "aedes"))
        throw std::runtime_error("Aedes is not installed: npm ci --prefix " AEDES_DIR " (scripts/test does it)");
    ChildProcess::Setup setup;
    setup.stderrFile = (dir / "aedes.log").string();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{NODE_PATH, AEDES_DIR "/broker.mjs", std::to_string(port_), refused}, setup);
    if (!Listening(port_))
        throw std::runtime_error("aedes does not listen; see " + setup.stderrFile);
}

RabbitBroker::RabbitBroker(const std::filesystem::path &dir, const std::string &extraConfig)
    : dir_(dir), mqttPort_(FreeLoopbackPort())
{
    if (!std::filesystem::exists(RABBITMQ_SERVER_PATH))
        throw std::runtime_error("RabbitMQ is not installed: apt-get install rabbitmq-server (scripts/setup does it)");
    const int epmdPort = FreeLoopbackPort();
    // The pid keeps the node names of test processes running at once apart, as in
    // meltrion-test-4242@localhost.
    const std::string node = "meltrion-test-" + std::to_string(getpid()) + "@localhost";
    // These unnamed streams close at the end of their statements, so both files are complete
    // before the node reads them.
    std::ofstream(dir_ / "enabled_plugins") << "[rabbitmq_mqtt].\n";
    std::ofstream(dir_ / "rabbitmq.conf") << "listeners.tcp.default = 127.0.0.1:" << FreeLoopbackPort()
                                          << "\nmqtt.listeners.tcp.default = 127.0.0.1:" << mqttPort_
                                          << "\nmqtt.allow_anonymous = true\n"
                                          << extraConfig;
    // The node name must stay first: Control reads it as environment_[0].
    environment_ = {
        {"RABBITMQ_NODENAME", node},
        {"RABBITMQ_NODE_IP_ADDRESS", "127.0.0.1"},
        {"RABBITMQ_DIST_PORT", std::to_string(FreeLoopbackPort())},
        {"RABBITMQ_MNESIA_BASE", (dir_ / "mnesia").string()},
        {"RABBITMQ_LOG_BASE", (dir_ / "log").string()},
        {"RABBITMQ_ENABLED_PLUGINS_FILE", (dir_ / "enabled_plugins").string()},
        {"RABBITMQ_CONFIG_FILE", (dir_ / "rabbitmq.conf").string()},
        {"RABBITMQ_PID_FILE", (dir_ / "rabbitmq.pid").string()},
        {"ERL_EPMD_PORT", std::to_string(epmdPort)},
        {"HOME", dir_.string()},
    };
    // epmd of its own, in the foreground, so that it ends with the test; the node finds it
    // on its port and starts no daemon of its own.
    ChildProcess::Setup epmd;
    epmd.stderrFile = (dir_ / "epmd.log").string();
    epmd.environment = environment_;
    epmd_ = std::make_unique<ChildProcess>(std::vector<std::string>{ERL_EPMD_PATH, "-port", std::to_string(epmdPort)}, epmd);
    if (!Listening(epmdPort))
        throw std::runtime_error("epmd does not listen; see " + epmd.stderrFile);
    ChildProcess::Setup setup;
    setup.stdoutFile = (dir_ / "rabbitmq.out").string();
    setup.stderrFile = (dir_ / "rabbitmq.err").string();
    setup.environment = environment_;
    // node_ is declared after epmd_, so it is destroyed first and the node goes before its epmd,
    // also when this constructor throws.
    node_ = std::make_unique<ChildProcess>(std::vector<std::string>{RABBITMQ_SERVER_PATH}, setup);
    if (!Listening(mqttPort_, 120))
        throw std::runtime_error("RabbitMQ's MQTT listener does not listen; see " + setup.stdoutFile);
}

// Runs rabbitmqctl to its end, with the node's own environment so that it looks on the same epmd
// port. A timeout after 60 seconds gives -1 and throws like a failing exit status. args must not
// be empty, as the message uses args[0].
void RabbitBroker::Control(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {RABBITMQCTL_PATH, "-n", environment_[0].second};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Setup setup;
    setup.stdoutFile = (dir_ / "rabbitmqctl.log").string();
    setup.stderrFile = (dir_ / "rabbitmqctl.err").string();
    setup.environment = environment_;
    ChildProcess control(argv, setup);
    if (control.Wait(std::chrono::seconds(60)) != 0)
        throw std::runtime_error("rabbitmqctl " + args[0] + " failed; see " + setup.stderrFile);
}

// The user must exist before its permissions can be set. Configure and read stay open to
// everything; only writing is narrowed. The topic lab/bench3/voltage is matched as
// lab.bench3.voltage.
void RabbitBroker::AddUser(const std::string &name, const std::string &password, const std::string &write,
                           const std::string &topicWrite)
{
    Control({"add_user", name, password});
    Control({"set_permissions", "-p", "/", name, ".*", write, ".*"});
    if (topicWrite != ".*")  // a user without topic permissions may use every topic
        Control({"set_topic_permissions", "-p", "/", name, "amq.topic", topicWrite, ".*"});
}

// Non-blocking, so that the accept loop in Connections ends when the backlog is empty.
// Close-on-exec keeps child processes from inheriting the socket and holding it open.
SilentListener::SilentListener() : socket_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(socket_, 16) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no silent listener");
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener()
{
    for (const int s : accepted_)
        close(s);
    close(socket_);
}

// The count never falls, as a connection the peer has closed stays in accepted_ until the
// destructor.
int SilentListener::Connections()
{
    // Taken from the backlog and held open, unanswered.
    for (int s; (s = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        accepted_.push_back(s);
    return static_cast<int>(accepted_.size());
}
