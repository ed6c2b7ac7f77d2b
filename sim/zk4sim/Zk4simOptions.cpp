/*
 * Turns the program's arguments into a filled Zk4simSetup by way of a single table that feeds the
 * parser, the help text and the setting of values. ReadZk4simOptions gives the names and help to
 * TCommandLine, then walks the table and hands Apply either the value typed or the row's default.
 * Apply looks at which kind of setter a row holds: numbers are parsed and bounded before their
 * setter runs, while a text setter judges its own value. An empty text means success throughout;
 * the first other text ends the walk and goes back to main, leaving the setup partly filled. The
 * order of the rows counts, because a later setter may read or overwrite what an earlier one
 * stored.
 */
#include "Zk4simOptions.h"
#include "CommandLine.h"
#include "DeploymentSource.h"
#include "SimBootDevice.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>
#include <vector>

namespace {
// What an option does with what it was given: a switch sets something; a
// number arrives checked against the option's largest value; a text may be
// refused (the reason comes back).
using SetSwitch = void (*)(Zk4simSetup&);
using SetNumber = void (*)(Zk4simSetup&, uint64_t);
using SetText = std::string (*)(Zk4simSetup&, const std::string&);

struct Option {
    const char* name;
    const char* help;
    // Plain function pointers, so a setter cannot capture anything: whatever it changes has to be
    // reached through the Zk4simSetup it is given.
    std::variant<SetSwitch, SetNumber, SetText> set;
    const char* valueName = nullptr;    // a switch has none
    // It goes through the same setter as typed text, so it must pass that setter's checks. With
    // nullptr, an absent option leaves the set-up as it was.
    const char* defaultValue = nullptr; // applied when the option is not given
    // Inclusive, and looked at for numbers alone. A row whose setter narrows the number to
    // uint32_t or int needs a limit here, or a large value would be stored as a different one.
    uint64_t max = std::numeric_limits<uint64_t>::max();
};

constexpr uint64_t MaxU32 = std::numeric_limits<uint32_t>::max();
// For setters that convert with int(n), so that the number keeps its value.
constexpr uint64_t MaxInt = uint64_t(std::numeric_limits<int>::max());

// The bit rate codes the reader/writer's operation mode flags carry.
int RateCode(int baud) {
    // The codes do not follow the order of the speeds (19200 is 0, 9600 is 1), so they are listed
    // and not computed. -1 marks a rate without a code, which the --baud setter turns into its
    // error.
    switch (baud) {
    case 19200: return 0;
    case 9600: return 1;
    case 38400: return 2;
    case 115200: return 3;
    default: return -1;
    }
}

// Nine characters, padded with blanks.
std::string Nine(std::string s) {
    // This cuts as well as pads: "M515V7" gains three blanks, and a tenth character would be
    // dropped.
    s.resize(9, ' ');
    return s;
}

std::string Upper(std::string s) {
    // toupper is defined for unsigned char values and EOF; a plain char may be negative, hence the
    // cast.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A number in decimal, or in hexadecimal after 0x; nothing else (no sign,
// no blanks), and no more than 64 bits.
bool ParseNumber(const std::string& text, uint64_t& out) {
    // More than two characters are required, so a bare "0x" is taken as decimal and refused at its
    // 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Without this, an empty text would skip the loop and pass as 0.
    if (digits.empty()) return false;
    // `out` is changed even when a later character is refused, so callers must go by the result
    // before using it.
    out = 0;
    const uint64_t base = hex ? 16 : 10;
    for (const char c : digits) {
        uint64_t d = 0;
        if (c >= '0' && c <= '9') d = uint64_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = uint64_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = uint64_t(c - 'A' + 10);
        else return false;
        // Tested before multiplying, since the product itself would wrap. In decimal with out =
        // 1844674407370955161, a next digit 5 passes and gives exactly UINT64_MAX; with 6 the
        // quotient is one smaller and the number is refused.
        if (out > (UINT64_MAX - d) / base) return false;
        out = out * base + d;
    }
    return true;
}

// A default given here wins over the member's initial value in Zk4simSetup, as it is applied
// whenever the option is absent: changing lateMs in the header alone would have no effect.
const Option Options[] = {
    {"cpu", "Microcontroller: RX231, RX630 or RX63T.", SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         // Upper makes the match ignore case, so "rx63t" is accepted too.
         const std::string cpu = Upper(v);
         if (cpu == "RX231")
             s.boot.cpu = SimBootCpu::RX231;
         else if (cpu == "RX630")
             s.boot.cpu = SimBootCpu::RX630;
         else if (cpu == "RX63T")
             s.boot.cpu = SimBootCpu::RX63T;
         else
             return "--cpu must be RX231, RX630 or RX63T";
         return {};
     }),
     "cpu", "RX231"},
    // After --cpu in the table: the sizes offered depend on the part.
    {"user-area",
     "Size of the user area (code flash), ending at 0xFFFFFFFF: 256K (the default), or a larger part of the "
     "CPU's family: RX231 and RX63T 384K or 512K; RX630 384K, 512K, 768K, 1M, 1.5M or 2M.",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         const std::string t = Upper(v);
         // 0 stands for "no match found" until the loop meets a size whose label fits.
         uint32_t size = 0;
         // s.boot.cpu is already settled here, even without --cpu, because that row comes earlier
         // and has a default.
         for (uint32_t k : SimBootUserAreaSizes(s.boot.cpu)) {
             // Builds the label a user would type for each size: 2097152 is a whole number of
             // megabytes and gives "2M", 393216 gives "384K". 1536 KB is singled out, as it would
             // otherwise read "1536K".
             const std::string text = k % (1024 * 1024) == 0   ? std::to_string(k >> 20) + "M"
                                      : k == 1536 * 1024      ? std::string("1.5M")
                                                              : std::to_string(k >> 10) + "K";
             if (t == text) size = k;
         }
         if (size == 0) return "--user-area " + v + " is not a size this CPU comes in (see --help)";
         s.userAreaSize = size;
         return {};
     }),
     "size", "256K"},
    {"baud", "Bit rate of the reader/writer: 9600, 19200, 38400 or 115200.",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         uint64_t n = 0;
         // The bound is checked before int(n), so that a number such as 4294976896 (2^32 + 9600)
         // cannot shrink to a valid rate. Unreadable text and too large numbers both become 0,
         // which has no rate code and so ends in the same error.
         const int baud = ParseNumber(v, n) && n <= 115200 ? int(n) : 0;
         const int code = RateCode(baud);
         if (code < 0) return "--baud must be 9600, 19200, 38400 or 115200";
         s.baud = uint32_t(baud);
         // The rate code takes bits 6 and 7 and the lower six bits stay as they were: 115200 has
         // code 3, so flags of 0x05 would become 0xC5.
         s.rw.opMode.flags = uint8_t((code << 6) | (s.rw.opMode.flags & 0x3F));
         return {};
     }),
     "bps", "19200"},
    {"model", "Model name it reports.", SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         s.rw.modelName = Nine(v);
         return {};
     }),
     "name", "M515V7"},
    {"rom-version", "ROM version of the older firmware it starts with (not with --flash-in).",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         s.rw.romVersion = Nine(v);
         return {};
     }),
     "text", "ZK4V1.00A"},
    {"rewrite-state",
     "A reader/writer whose last update failed: the microcontroller starts in its boot program, with the "
     "interface board in front.",
     SetSwitch([](Zk4simSetup& s) {
         // This also makes UnitLine::PutOn leave out the old firmware: unless --flash-in supplies
         // contents, a unit starts with the flash as SimFlash::OfSize made it. It applies to each
         // unit of a line, while --flash-in reaches the first one.
         s.rw.bootAtPowerOn = true;
         s.rw.ifBoardPresent = true;
     })},
    {"if-board", "An interface board sits in front.", SetSwitch([](Zk4simSetup& s) { s.rw.ifBoardPresent = true; })},
    {"no-id-protection", "The boot program asks for no ID code.",
     SetSwitch([](Zk4simSetup& s) { s.boot.idProtection = false; })},
    {"config", "Take the guard code and ID code from this settings file.",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         const TDeploymentResult d = ReadDeploymentFile(v);
         // Relies on ReadDeploymentFile listing at least one error whenever it returns no
         // settings.
         if (!d.settings) return d.errors.front();
         s.rw.guardCode = d.settings->GuardCode;
         s.boot.idCode = d.settings->IdCodeA;
         return {};
     }),
     "file"},
    {"guard-code", "Program-mode guard code.", SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         s.rw.guardCode = v;
         return {};
     }),
     "digits"},
    {"id-code", "The ID code the device accepts.", SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         s.boot.idCode = v;
         return {};
     }),
     "code"},
    {"refuse-erase-block", "Erasing this block (by number) fails.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.boot.refuseEraseBlock = int(n); }), "n", nullptr, MaxInt},
    {"refuse-erase-address", "Erasing the block holding this address fails.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.boot.refuseEraseAddress = uint32_t(n); }), "address", nullptr,
     MaxU32},
    {"refuse-program", "Programming the unit at this address fails.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.boot.refuseProgramAddress = uint32_t(n); }), "address", nullptr,
     MaxU32},
    {"wrong-crc", "The CRC command lies.", SetSwitch([](Zk4simSetup& s) { s.boot.wrongCrc = true; })},
    {"silent", "Never answer.", SetSwitch([](Zk4simSetup& s) { s.silent = true; })},
    {"vanish-after", "Disappear after hearing this many bytes.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.vanishAfter = n; }), "bytes"},
    {"flash-in",
     "Start with this user area (a file of the user area's size, its first address first: 262144 bytes from "
     "0xFFFC0000 by default); its content alone decides whether the "
     "firmware runs (see No firmware above).",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         // Just the path is kept; main reads the file after all options are in, because the size
         // it must have follows from --user-area.
         s.flashIn = v;
         return {};
     }),
     "file"},
    {"flash-out", "Write the user area here after each reset and at exit.",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         // An empty path means no file is written. Each write replaces the last, so with --units
         // the file ends up with the flash of the latest unit written.
         s.flashOut = v;
         return {};
     }),
     "file"},
    {"line-rate",
     "Bytes take the time they take on a real line at the bit rate in use (10 bits a byte), in both directions.",
     SetSwitch([](Zk4simSetup& s) { s.lineRate = true; })},
    {"latency-ms",
     "The tool's port is a USB serial adapter whose latency timer holds every reply this long (0 to 255 ms; "
     "common adapters hold up to 16) before passing it on. A full USB packet (62 bytes) goes at once.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.latencyMs = uint32_t(n); }), "ms", "0", 255},
    {"keep-running",
     "Keep running when standard input closes (for a script or a test that starts it in the background); only "
     "SIGINT, SIGTERM or SIGHUP ends it then.",
     SetSwitch([](Zk4simSetup& s) { s.keepRunning = true; })},
    // Faults a service line meets, counted in bytes heard from the tool.
    {"silent-after", "Stop answering once this many bytes have been heard (the line stays open).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.silentAfter = n; }), "bytes"},
    {"late-after", "Once this many bytes have been heard, every answer leaves --late-ms late.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.lateAfter = n; }), "bytes"},
    {"late-ms", "How late a late answer is (default 3500, longer than any of the tool's reply time-outs).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.lateMs = uint32_t(n); }), "ms", "3500", MaxU32},
    {"garble-after", "The first answer after this many bytes heard has one byte changed (its sum no longer fits).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.garbleAfter = n; }), "bytes"},
    {"refuse-program-mode", "The reader/writer refuses program mode (status \"1\"), whatever the guard code.",
     SetSwitch([](Zk4simSetup& s) { s.refuseProgramMode = true; })},
    {"corrupt-read",
     "Memory reads answer the byte at this address changed, with a right SUM (a flash holding a wrong byte).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.boot.corruptReadAddress = uint32_t(n); }), "address", nullptr,
     MaxU32},
    {"refuse-read", "Memory reads covering this address are refused (reads below it are answered).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.boot.refuseReadAddress = uint32_t(n); }), "address", nullptr, MaxU32},
    // A production fixture: units that come and go on the port.
    {"units",
     "Play a fixture's line of this many units: once a unit's update has ended (after the boot program's reset its "
     "new firmware answered the ROM version query, and --unit-stay-ms passed), it is taken away (nothing answers) "
     "for --unit-away-ms, and the next unit is put on, with another firmware version and factory data of its own. "
     "After the last unit the fixture stays empty. A unit left without firmware is taken away --unit-stuck-ms "
     "after its reset.",
     SetNumber([](Zk4simSetup& s, uint64_t n) {
         // The first unit is put on whatever the number, so 0 behaves like 1.
         s.line.units = int(n);
         // The set-up starts with keepLast true, for a single unit that stays. --last-unit-stays
         // has a later row and can set it again, whichever order the two were typed in.
         s.line.keepLast = false;
     }),
     "n", nullptr, 9999},
    {"last-unit-stays", "With --units: the last unit stays on the fixture.",
     SetSwitch([](Zk4simSetup& s) { s.line.keepLast = true; })},
    {"unit-stay-ms", "With --units: how long a unit stays after its update has ended.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.line.stayMs = uint32_t(n); }), "ms", nullptr, MaxU32},
    {"unit-away-ms", "With --units: how long the fixture stays empty between two units (0: swapped at once).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.line.awayMs = uint32_t(n); }), "ms", nullptr, MaxU32},
    {"unit-stuck-ms", "With --units: when a unit without firmware after its reset is taken away.",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.line.stuckMs = uint32_t(n); }), "ms", nullptr, MaxU32},
    {"wrong-crc-unit", "With --units: this unit's CRC command lies (the first unit is 1).",
     SetNumber([](Zk4simSetup& s, uint64_t n) { s.line.wrongCrcUnit = int(n); }), "n", nullptr, 9999},
    {"link", "Make PATH a symbolic link to the terminal (PATH must not exist); removed at exit.",
     SetText([](Zk4simSetup& s, const std::string& v) -> std::string {
         // An empty link means "no link" to main, so an empty path would otherwise be ignored
         // without a word.
         if (v.empty()) return "--link needs a path";
         s.link = v;
         return {};
     }),
     "path"},
    {"unplug", "With --units and --link: the link goes while the fixture is empty (the port is gone).",
     SetSwitch([](Zk4simSetup& s) { s.unplug = true; })},
    {"needs-power-cycle",
     "At the boot program's reset the unit falls silent, interface board and all, until its power is switched off "
     "and on: SIGUSR1 to the simulator (a fixture's power-cycle command does that).",
     SetSwitch([](Zk4simSetup& s) { s.line.needsPowerCycle = true; })},
};

std::string Apply(const Option& o, const std::string& value, Zk4simSetup& s) {
    const std::string name = std::string("--") + o.name;
    if (const SetSwitch* set = std::get_if<SetSwitch>(&o.set)) {
        (*set)(s);
        // A switch returns before its value is looked at.
        return {};
    }
    if (const SetText* set = std::get_if<SetText>(&o.set)) return (*set)(s, value);
    uint64_t n = 0;
    if (!ParseNumber(value, n)) return "bad " + name;
    // Readable but too large gets its own message naming the range: --latency-ms 300 is told "from
    // 0 to 255", whereas "12ms" is answered with "bad --latency-ms".
    if (n > o.max) return name + " must be a number from 0 to " + std::to_string(o.max);
    // The other two kinds have returned above, so this get cannot throw; a fourth kind of setter
    // would need its own branch before the parsing.
    std::get<SetNumber>(o.set)(s, n);
    return {};
}
} // namespace

std::string ReadZk4simOptions(const std::vector<std::string>& arguments, Zk4simSetup& setup) {
    // Prose for --help. It describes how the simulated devices behave, so a change to them may
    // need one here as well.
    static const char* const description =
        "Simulated ZK4 reader/writer on a pseudo-terminal. Its first line on standard\n"
        "output is the terminal's path. It runs until its standard input closes (end\n"
        "of file: Ctrl+D, or the end of a pipe; see --keep-running) or until SIGINT,\n"
        "SIGTERM or SIGHUP, and says on standard error why it quits.\n\n"
        "No firmware: when the nine bytes of the firmware's version text at 0xFFFC0100\n"
        "(at 0xFFFF8100 for a firmware built for less than 256 KB, where 0xFFFC0100 is\n"
        "blank) are blank (0xFF), the flash holds no firmware, and the microcontroller\n"
        "stays in its boot program after every reset and power-on (an erase that no\n"
        "write followed leaves it so). Otherwise the firmware runs and reports that\n"
        "text as its ROM version.\n\n"
        "The boot program's CRC covers its whole user area from its first address up\n"
        "to 0xFFFFBFFF; an RX630 or RX63T names its erase blocks (inquiry 26).\n\n"
        "After acknowledging a new bit rate the boot program's UART takes 30 ms to\n"
        "switch; what arrives meanwhile is lost.";
    std::vector<TOptionSpec> specs;
    // A switch is passed with an empty value name in place of its null pointer.
    for (const Option& o : Options) specs.push_back({o.name, o.help, o.valueName ? o.valueName : ""});
    TCommandLine parser(specs);
    // Skips the program's name; with no arguments at all, begin() + 1 would lie past the end.
    const bool parsed = parser.Parse(std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1),
                                                              arguments.end()));
    if (!parsed) return parser.ErrorText();
    if (parser.HelpWanted()) {
        std::fputs(parser.HelpText("zk4sim", description).c_str(), stdout);
        // Exits before main has opened the terminal or made a link, so there is nothing to undo.
        std::exit(0);
    }
    if (parser.VersionWanted()) {
        std::printf("zk4sim %s\n", ZK4_VERSION);
        std::exit(0);
    }
    if (!parser.Positional().empty()) return "unexpected argument";
    // In the table's order, so that --guard-code and --id-code override --config.
    for (const Option& o : Options) {
        // Absent and without a default: the setter is not run and the set-up keeps its initial
        // value.
        if (!parser.IsSet(o.name) && !o.defaultValue) continue;
        // defaultValue cannot be null when it is used, since the line above has skipped that case.
        const std::string value = parser.IsSet(o.name) ? parser.Value(o.name) : std::string(o.defaultValue);
        if (const std::string error = Apply(o, value, setup); !error.empty()) return error;
    }
    return {};
}
