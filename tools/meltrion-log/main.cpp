// meltrion-log: polls the supply on a serial port like the window does and prints every
// reading as CSV, for headless boxes and for watching the whole pipeline from outside; with
// --mqtt it publishes every reading to a broker as well.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/error_text.h"
#include "acquisition/meter_line.h"
#include "acquisition/poll_cycle.h"
#include "serial/com_port.h"
#include "serial/crash_restore.h"
#include "tools/meltrion-log/command_line.h"
#include "tools/meltrion-log/csv_output.h"
#include "tools/meltrion-log/diagnostics.h"
#include "tools/meltrion-log/mqtt_password.h"
#include "tools/meltrion-log/mqtt_publisher.h"
#include "tools/meltrion-log/port_error.h"
#include "tools/meltrion-log/service_notifier.h"
#include "tools/meltrion-log/silence_watch.h"
#include "tools/meltrion-log/stamped_series.h"
#include "tools/meltrion-log/stop_signals.h"
#include "tools/meltrion-log/tick_schedule.h"
#include "tools/meltrion-log/utc_time.h"

namespace {

enum ExitStatus { Done = 0, RuntimeError = 1, UsageError = 2 };

// What is still queued for the broker at the end gets this long to go out.
constexpr std::chrono::milliseconds kMqttPatience{5000};

// Opens the port and greets the supply, as connecting in the window does.
void connectPort(TComPort &port)
{
    port.Open();
    PortLine<TComPort> line(port);
    greetSupply(line);
}

MqttSettings settingsFor(const LoggerOptions &options)
{
    MqttSettings settings;
    settings.url = *options.mqtt;
    settings.prefix = settings.url.prefix;
    if (!settings.url.user.empty())
        settings.password = mqttPassword(options.mqttPasswordFile);
    settings.caFile = options.mqttCaFile;
    settings.queueBound = options.mqttQueue;
    settings.rate = options.mqttRate;
    return settings;
}

// Waits for the tick at `until`, pinging the service's watchdog on the way; true when a stop
// signal came.
bool waitForTick(StopSignals &stop, ServiceNotifier &service, TickSchedule::Clock::time_point until)
{
    for (;;) {
        const auto due = service.pingDue(until);
        if (stop.waitUntil(due))
            return true;
        if (due >= until)
            return false;
        service.ping();
    }
}

// One tick's polling, with a word on standard error when the supply falls silent or speaks
// again.
void pollWatched(HeardLine &line, SilenceWatch &silence, StampedSeries &voltage, StampedSeries &current)
{
    line.takeTick();  // what a failed tick left behind
    const int before = voltage.Count() + current.Count();
    pollTick(line, voltage, current);
    if (const auto said = silence.tickDone(voltage.Count() + current.Count() - before, line.takeTick()))
        report(said->severity, said->text);
}

int run(const LoggerOptions &options)
{
    StopSignals stop;  // before the broker's thread starts, so that it never takes the signals
    ServiceNotifier service;
    TComPort port;
    std::unique_ptr<MqttPublisher> mqtt;
    std::unique_ptr<CsvOutput> csv;
    try {
        port.setPort(options.port);
        connectPort(port);
    } catch (const std::exception &e) {
        diagnose(portErrorText(options.port, e));
        return RuntimeError;
    }
    try {
        if (!options.quiet) {
            csv = options.csvFile.empty() ? std::make_unique<CsvOutput>() : std::make_unique<CsvOutput>(options.csvFile);
            if (csv->cutBytes() > 0)
                report(Severity::Note, "Cut the unfinished last line (" + std::to_string(csv->cutBytes()) +
                                           " bytes) off " + options.csvFile + ".");
        }
        if (options.mqtt)
            mqtt = std::make_unique<MqttPublisher>(settingsFor(options));
        if (csv)
            csv->printHeader();
    } catch (const std::exception &e) {
        diagnose(errorText(e.what()));
        return RuntimeError;
    }

    std::string readingsStatus;
    const auto put = [&](const Reading &reading) {
        if (csv)
            csv->print(reading);
        if (mqtt)
            mqtt->publish(reading);
        readingsStatus += (readingsStatus.empty() ? reading.time + " " : ", ") + reading.series + " " +
                          readingText(reading.y);
    };
    StampedSeries voltage("voltage", put);
    StampedSeries current("current", put);
    PortLine<TComPort> portLine(port);
    HeardLine line(portLine);
    SilenceWatch silence(options.port);

    int status = Done;
    TickSchedule schedule(TickSchedule::Clock::now(), options.interval);
    for (long long tick = 0; options.ticks == 0 || tick < options.ticks; ++tick) {
        if (waitForTick(stop, service, schedule.next(TickSchedule::Clock::now())))
            break;
        readingsStatus.clear();
        try {
            // A port whose device went away is given up, so that it comes back under its
            // name when the device does; each tick tries it again.
            if (port.isLineLost())
                port.Close();
            if (!port.Connected())
                connectPort(port);
            pollWatched(line, silence, voltage, current);
            service.tickDone(readingsStatus.empty() ? utcTimeNow() + " no reading: the supply did not answer" : readingsStatus);
        } catch (const EOutputLost &e) {
            diagnose(errorText(e.what()));
            status = RuntimeError;
            break;
        } catch (const std::exception &e) {
            const std::string error = report(Severity::Error, portErrorText(options.port, e));
            if (mqtt)
                mqtt->publishError(error);
            service.tickDone(error);
        }
    }
    service.stopping();
    try {
        port.Close();
    } catch (const std::exception &e) {
        diagnose(portErrorText(options.port, e));
        status = RuntimeError;
    }
    if (mqtt && mqtt->finish(kMqttPatience) > 0)
        status = RuntimeError;
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    const CommandLine line = parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (line.help || line.version) {
        std::fputs(line.help ? kLoggerUsage : "meltrion-log " MELTRION_VERSION "\n", stdout);
        if (std::fflush(stdout) != 0) {
            diagnose(errorText(std::string("Unable to write to standard output: ") + std::strerror(errno)));
            return RuntimeError;
        }
        return Done;
    }
    if (!line.error.empty()) {
        reportUsageError(line.error);
        return UsageError;
    }
    // From the main thread, before the port is held: a crash gives the line back as well.
    installCrashRestore();
    return run(line.options);
}
