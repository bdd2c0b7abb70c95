#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <map>

const char kUsage[] = R"(usage: psu-sim [OPTION]...
A bench power supply on a pseudo-terminal. The first line written to standard output is the
path of the serial end (e.g. /dev/pts/4); open that like any serial port.

It answers "u?\r" with the output voltage, e.g. "U12.03_V\r", and "i?\r" with the output
current, e.g. "I0.512_A\r"; a query is recognised by how the bytes before a carriage return
end, so the greeting "Hello..." (which has no carriage return) and any other text is ignored.
The voltage lies within 0.02 V of the set point, the current follows the load with a little
noise of its own. A client may close and open the serial end again as often as it likes.

  --voltage V        set point in volts (default 12)
  --load OHMS        load resistance in ohms; current = voltage / load (default 23.5)
  --seed N           seed of the noise, for answers that repeat from run to run
                     (default: a different one each run)
  --mode MODE        how the supply answers:
       normal        at once, as above
       silent        never
       no-marker     without the marker letter: "12.03_V\r", "0.512_A\r"
       late          150 ms after the query, after a 100 ms wait on the other side is over
       split         in four writes 10 ms apart, all within about 50 ms
       nul           with a NUL byte inside the number: "U12" NUL ".03_V\r", so a reader
                     that stops at the NUL sees 12 (a number without a decimal point,
                     such as nan, gets it before the '_')
       long          the answer padded with '=' to --length bytes (carriage return last)
       garbage       16 to 48 bytes from 0x80-0xFF, no answer
  --length N         length of an answer in the long mode (default 200)
  --hangup-after N   answer N queries; when the next one arrives, close the pseudo-terminal
                     without answering (as if the cable were pulled) and exit 0
  --link PATH        also make PATH a symbolic link to the serial end (replaced if it exists,
                     removed at exit), so a restarted simulator comes back under one name
  --log FILE         append every byte received, raw, to FILE
  --answers FILE     append every answer sent to FILE, one per line, escaped: bytes 0x20-0x7E
                     as they are except '\' which is "\\", CR as "\r", LF as "\n", any other
                     byte as "\xHH" (two lower-case hex digits)
  --help             show this text

SIGTERM and SIGINT end it cleanly (exit status 0).
)";

namespace {

const std::map<std::string, Mode> kModes = {
    {"normal", Mode::Normal}, {"silent", Mode::Silent}, {"no-marker", Mode::NoMarker},
    {"late", Mode::Late},     {"split", Mode::Split},   {"nul", Mode::Nul},
    {"long", Mode::Long},     {"garbage", Mode::Garbage},
};

bool readNumber(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool readCount(const char *text, unsigned long &value)
{
    char *end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && text[0] != '-';
}

} // namespace

std::optional<Options> parseOptions(int argc, char **argv, bool &showedHelp)
{
    Options options;
    showedHelp = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help") {
            std::fputs(kUsage, stdout);
            showedHelp = true;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "psu-sim: %s: unknown option or missing value (see --help)\n", name.c_str());
            return std::nullopt;
        }
        const char *value = argv[++i];
        double number = 0;
        unsigned long count = 0;
        bool ok = true;
        if (name == "--voltage")
            ok = readNumber(value, options.voltage);
        else if (name == "--load")
            ok = readNumber(value, number) && number > 0 && (options.load = number, true);
        else if (name == "--seed")
            ok = readCount(value, count) && (options.seed = static_cast<unsigned>(count), true);
        else if (name == "--mode")
            ok = kModes.count(value) && (options.mode = kModes.at(value), true);
        else if (name == "--length")
            ok = readCount(value, count) && count > 0 && (options.length = count, true);
        else if (name == "--hangup-after")
            ok = readCount(value, count) && (options.hangupAfter = static_cast<unsigned>(count), true);
        else if (name == "--link")
            options.link = value;
        else if (name == "--log")
            options.log = value;
        else if (name == "--answers")
            options.answers = value;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "psu-sim: %s %s: not understood (see --help)\n", name.c_str(), value);
            return std::nullopt;
        }
    }
    return options;
}
