// zk4update-cli: the update tool in a terminal, for scripts and production
// lines. Without a command option it runs the start-up connection and the
// update, as the desktop program does from its first show and its update
// button. It needs no Qt: the serial port, the clock, the port list, the
// worker processes and the files go through the operating-system adapters.
#include "BackupFileOs.h"
#include "CliFiles.h"
#include "CliSession.h"
#include "CommandLine.h"
#include "ConsoleWrite.h"
#include "DeploymentSource.h"
#include "ImageInfoCommand.h"
#include "JsonEvents.h"
#include "MultiPortCommand.h"
#include "OsPortSource.h"
#include "PortListing.h"
#include "PortNaming.h"
#include "ProgramEnvironment.h"
#include "SettingRanges.h"
#include "StationCommand.h"
#include "StationWorker.h"
#include "StopForwarding.h"
#include "StopSignals.h"
#include "SystemSettingsFolder.h"
#include "TerminalLogPane.h"
#include "TerminalMessages.h"
#include "UpdateCommand.h"
#include "UpdateLogFileOs.h"
#include "UpdateRecordFileOs.h"
#include "UpdateReport.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

const char* const kProgram = "zk4update-cli";

// The statuses listed here repeat the Exit constants of UpdateCommand.h by hand, so a new or
// changed constant needs its line here too.
const char* const kDescription =
    "Firmware update tool for the ZK4 RFID reader/writer (M515V7), command-line edition.\n"
    "Without --image-info, --list-ports or --list-port-names it finds the reader/writer\n"
    "and updates its firmware.\n"
    "\n"
    "Exit status:\n"
    "   0  OK (--image-info: the image is loaded)\n"
    "   1  the update ended NG on the reader/writer\n"
    "   2  no usable reader/writer was found (or its model is not supported, or no port is\n"
    "      the adapter or link --port names)\n"
    "  64  command-line usage error\n"
    "  65  the image file's content is refused: a bad record, an address out of range, no\n"
    "      firmware (also with --image-info)\n"
    "  66  the image file cannot be read (also with --image-info)\n"
    "  73  the file of --backup or --read exists already (it is never replaced)\n"
    "  75  another update owns the port; try again once it has ended\n"
    "  78  the deployment settings file is missing or invalid (found before any port is\n"
    "      opened), or the port's lock cannot be taken: the lock folder /run/lock must\n"
    "      be writable by every user (trying again does not help until it is)\n"
    " 130  stopped by Ctrl+C before anything was erased (143: by SIGTERM); the reader/\n"
    "      writer is put back first. From the first erase command on, a request is\n"
    "      answered and the update goes on to its end (SIGKILL forces it, and leaves\n"
    "      the reader/writer to be written again in re-write mode)\n"
    "Several ports, by what to do next: 1 when any reader/writer's update failed (not\n"
    "a stop); else 143 when any was stopped by SIGTERM, 130 by Ctrl+C; else 2 when none\n"
    "was found; else 0. Ctrl+C and SIGTERM sent to this process alone reach every\n"
    "reader/writer's run. A record row that cannot be written is said in the log and\n"
    "in --json's result (record_error); the exit status stays the update's.\n"
    "--station: 0 when every unit of the shift ended OK or same (or was stopped before\n"
    "its erase), 1 when any ended NG: the stop that ends a shift is no failure.";

struct Opt {
    const char* name;
    const char* help;
    const char* value; // nullptr: a switch
};

// Names are matched as plain strings: main asks for them again through isSet and value, and the
// five entries whose help holds %1 must be spelt as the option field of a NumberRanges() entry, or
// the slot stays in the help and the value given is not read.
const Opt kOptions[] = {
    {"image-info", "Load the firmware image and print its start address, end address and CRC, then exit.", nullptr},
    {"list-ports",
     "Print the entries of the port list, each with its device and, for a USB adapter, its vendor and product ID, "
     "interface, manufacturer, product, serial number, location and stable names; then exit.",
     nullptr},
    {"list-port-names",
     "Print the names of the port list's entries (COM3), one a line and nothing else, and exit: the names --port "
     "takes, for scripts and shell completion.",
     nullptr},
    {"image",
     "Load FILE (.MOT S-records or .HEX Intel HEX) instead of the built-in image, as a file dropped on "
     "the main window.",
     "FILE"},
    {"port",
     "The port of the reader/writer: COMn, a device path (a /dev/serial/by-id or by-path link too) or "
     "usb-serial=SERIAL[:INTERFACE], the adapter's serial number as --list-ports shows it (default: COM1). A name "
     "that matches no port ends the run with the list (exit status 2), one that matches several is refused. Given "
     "more than once, every "
     "named reader/writer is updated at the same time, each on its own line.",
     "PORT"},
    {"ports",
     "Several ports at once, separated by commas (COM3,COM4): each reader/writer is updated at the same time. "
     "Exit status then: 1 any NG, else 143/130 any stopped, else 2 none found, else 0.",
     "PORTS"},
    {"all-ports", "Update every reader/writer found on any listed port, all at the same time.", nullptr},
    {"record", "Append the update's row to this CSV file instead of the update record in the application-data folder.",
     "FILE"},
    {"backup",
     "Before erasing, read the firmware in the reader/writer's user area (every byte the erase clears and the "
     "update writes) into FILE as S-records (.mot), which --image loads back. FILE is complete and on the disk "
     "before the first erase, and never replaces a file (a name that is taken: exit status 73); if it cannot be "
     "read or written the update ends NG with nothing erased. One reader/writer only: refused with several ports "
     "(each would need a file of its own).",
     "FILE"},
    {"read",
     "Read the reader/writer's user area into FILE (.mot) and change nothing: the connection and ID check of an "
     "update, the read, then the reset, the power-cycle notice and the bit-rate restore; no erase, no write. Any "
     "ROM size; FILE never replaces a file (exit status 73). Exit status 0 when FILE holds the area, 1 otherwise. "
     "One reader/writer only.",
     "FILE"},
    {"verify-readback",
     "After the CRC check, read back every unit written and compare it with the image; the first difference "
     "ends the update NG with its address.",
     nullptr},
    {"skip-same",
     "Right after the ID check, ask the reader/writer whether it already holds the image (its CRC, and its user "
     "area's sum with the 16 KB an update keeps, about 9 s); when both agree, nothing is erased or written and the "
     "update ends OK through the reset and the power-cycle notice, its result \"same\". Any other answer lets the "
     "update run as usual.",
     nullptr},
    {"log-dir",
     "Write each update's whole log, debug lines and hex traces included, to a file of its own in DIR, named by "
     "its start, port and result (20261215-103000_COM3_OK.log); an existing file is never replaced. A folder that "
     "cannot be written is said once and the update goes on without its file.",
     "DIR"},
    {"json",
     "Write the run as JSON Lines on standard output for a line controller: one object per line (start, found, "
     "step, progress, notice, result; summary with several ports), each with its event, time and port; the log "
     "goes to standard error as it is. A usage error (64) writes no object; any other run, a refused one "
     "included, ends with its result object. Not with --image-info or --list-ports.",
     nullptr},
    {"port-map", "COM names for device paths: COMn=PATH[,...] (also the environment variable ZK4_PORT_MAP).", "MAP"},
    {"auto-check", "Look for the reader/writer on every listed port.", nullptr},
    {"rewrite",
     "Re-write mode: the reader/writer's last update failed and its microcontroller starts in its boot "
     "program.",
     nullptr},
    {"rewrite-speed", "Bit rate of re-write mode: 9600, 19200, 38400 or 115200.", "BPS"},
    {"config",
     "Deployment settings file (guard code, ID codes); default zk4update.ini beside the program, or "
     "ZK4_CONFIG.",
     "FILE"},
    {"cpu", "Target microcontroller: RX231, RX630 or RX63T.", "CPU"},
    {"rom-size",
     "ROM size: 4K, 8K, 12K, 16K, 24K, 32K, 48K, 64K, 96K, 128K, 192K, 256K, 320K, 384K, 512K, 768K, "
     "1M, 1.5M or 2M.",
     "SIZE"},
    // %1: the values the settings' table takes.
    {"freq", "Input clock of the target in MHz, %1, two decimals (an RX231 is sent 0 whatever it is).", "MHZ"},
    {"teibai1", "Multiplication ratio 1 of the target clock, %1 (an RX231 is sent 2).", "N"},
    {"teibai2", "Multiplication ratio 2 of the target clock, %1 (an RX231 is sent 1).", "N"},
    {"bps",
     "Boot-mode bit rate: %1. An update's boot connection runs at 19200 bit/s and the boot program answers at "
     "the rate asked for, so an update needs 19200 (the default); another ends it NG at 書込設定, with nothing "
     "erased.",
     "BPS"},
    {"res-wait", "Wait after a reset in milliseconds, %1.", "MS"},
    {"init", "Restore the reader/writer's EEPROM settings after the update.", nullptr},
    {"init-scan-mode", "Use the scan-mode variant of the EEPROM initialisation.", nullptr},
    {"debug", "Show the debug lines of the log.", nullptr},
    {"tx-trace", "Show the hex trace of transmitted frames (with --debug).", nullptr},
    {"rx-trace", "Show the hex trace of received bytes (with --debug).", nullptr},
    {"yes", "Do not wait for Enter at the power-cycle notice.", nullptr},
    {"station",
     "Production line: every port given is a station that waits for a reader/writer, updates it, waits for it to "
     "leave and waits for the next, until Ctrl+C or SIGTERM; then the shift's totals. Exit status: 0 every unit "
     "OK or same, 1 any NG. See docs/stations.md.",
     nullptr},
    {"power-cycle-cmd",
     "With --station: the fixture's program that switches a unit's power off and on, run (without a shell) with the "
     "port's name as its argument at the power-cycle notice; exit status 0: the power was cycled.",
     "PROGRAM"},
    {"backup-dir",
     "With --station: before erasing, read each unit's firmware into a file of its own in DIR (as --backup does), "
     "named by the time, the port and the unit's number.",
     "DIR"},
};

// Ctrl+C and SIGTERM as the signal handlers deliver them.
TStopRequests g_stopRequests;

// The options with their help (the settings' ranges filled in), and the
// hidden --worker: a run among several started by --port/--ports/--all-ports.
TCommandLine MakeParser() {
    std::vector<TOptionSpec> specs;
    for (const Opt& o : kOptions) {
        std::string help = o.help;
        const size_t slot = help.find("%1");
        for (const TNumberRange& r : NumberRanges())
            if (slot != std::string::npos && std::string(r.option) == o.name)
                help.replace(slot, 2, NumberOptionValues(r.setting));
        specs.push_back({o.name, help, o.value ? o.value : ""});
    }
    specs.push_back({"worker", "", ""});
    return TCommandLine(std::move(specs));
}

// The message and the whole help go to standard error and the caller returns 64. No JSON object is
// written on this path, even with --json; a fault that has to end with a result object goes
// through the refused lambda in main instead.
int UsageError(const TCommandLine& parser, const std::string& message) {
    WriteText(stderr, std::string(kProgram) + ": " + message + "\n\n" + parser.HelpText(kProgram, kDescription));
    return ExitUsage;
}

// Changes the ASCII letters a to z alone, whatever the locale: rx63t becomes RX63T, while digits,
// signs and the bytes of a multi-byte UTF-8 character stay as they are.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The error_code overload answers false, instead of throwing, for a path that is missing or cannot
// be examined. Symbolic links are followed, so a link to a regular file counts.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool FolderExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool EndsWithMot(const std::string& name) {
    // The length test comes first because size() - 4 would wrap round for a shorter name and
    // substr would throw. unit.Mot passes; mot, with three characters, does not.
    return name.size() >= 4 && Upper(name.substr(name.size() - 4)) == ".MOT";
}

} // namespace

// Checks the options from top to bottom, so the first fault found decides the exit status: a taken
// --backup name gives 73 even when --cpu is wrong as well. What is left then goes one of these
// ways, each returning its own status: an information command, the station coordinator, a station
// worker, the coordinator of several ports, or one update, which is also what a worker of a batch
// runs. The information commands return before the deployment file is read and so work without
// one.
int main(int argc, char* argv[]) {
    // Before anything else: from here on a closed output, a hang-up or a
    // Ctrl+C cannot end the program where it stands.
    InstallStopSignals(g_stopRequests);
    PrepareStandardStreams();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    TCommandLine parser = MakeParser();
    auto isSet = [&](const char* n) { return parser.IsSet(n); };
    auto value = [&](const char* n) { return parser.Value(n); };

    // The first argument is the program's name and is left out. An empty list has no element to
    // skip, and begin() + 1 would then point past its end.
    if (!parser.Parse(std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end())))
        return UsageError(parser, parser.ErrorText());
    if (parser.HelpWanted()) {
        WriteText(stdout, parser.HelpText(kProgram, kDescription));
        return 0;
    }
    if (parser.VersionWanted()) {
        WriteText(stdout, std::string(kProgram) + " " + ZK4_VERSION + "\n");
        return 0;
    }
    if (!parser.Positional().empty()) return UsageError(parser, "unexpected argument: " + parser.Positional().front());
    const bool station = isSet("station");
    if (station && (isSet("backup") || isSet("read") || isSet("image-info") || isSet("list-ports")))
        return UsageError(parser, "--station updates one unit after another: it cannot be combined with --backup "
                                  "(use --backup-dir), --read, --image-info or --list-ports");
    if (!station && (isSet("power-cycle-cmd") || isSet("backup-dir")))
        return UsageError(parser, "--power-cycle-cmd and --backup-dir belong to --station");
    // Tested at the start so that a misspelt name shows now, not at the first unit's power-cycle
    // notice. Only the presence of a regular file is tested; whether the system can run it shows
    // when it is started.
    if (station && isSet("power-cycle-cmd") && (value("power-cycle-cmd").empty() || !FileExists(value("power-cycle-cmd"))))
        return UsageError(parser, "--power-cycle-cmd needs a program that exists: '" + value("power-cycle-cmd") + "'");
#ifdef _WIN32
    // Windows hands a .bat or .cmd file to cmd.exe, which would read the
    // port's name as part of a command line.
    if (station && isSet("power-cycle-cmd") && (Upper(value("power-cycle-cmd")).ends_with(".BAT") ||
                                                Upper(value("power-cycle-cmd")).ends_with(".CMD")))
        return UsageError(parser, "--power-cycle-cmd must be a program, not a .bat or .cmd file (cmd.exe would read "
                                  "the port's name as a command line)");
#endif
    if (station && isSet("backup-dir") && (value("backup-dir").empty() || !FolderExists(value("backup-dir"))))
        return UsageError(parser, "--backup-dir needs a folder that exists: '" + value("backup-dir") + "'");
    if (isSet("worker")) {
        // A worker's stops come from its coordinator, on its standard input.
        LeaveConsoleStopsToCoordinator();
        // Stops that arrive on standard input go into the same g_stopRequests that the session is
        // given below, so the run meets them in the same place as a signal's.
        TWorkerInput::Start(g_stopRequests);
    }
    const bool json = isSet("json");
    if (json && (isSet("image-info") || isSet("list-ports") || isSet("list-port-names")))
        return UsageError(parser, "--json follows an update or a read-out: it cannot be combined with --image-info, "
                                  "--list-ports or --list-port-names");

    std::string imagePath;
    if (isSet("image")) {
        const std::string file = value("image");
        if (file.empty()) return UsageError(parser, "--image needs a file name");
        // A drop hands over a full path; a relative name is taken from the current folder.
        imagePath = AbsolutePath(file);
    }

    // --json: the objects of the run, on standard output whole lines at a
    // time. Made at the first need, from the options as far as they are read
    // (a refusal ends the run before the rest are).
    TMainState wanted;
    std::unique_ptr<TJsonRunEvents> events;
    // Gives null without --json, which callers take as nobody listening. The lambda reads wanted
    // by reference, and a refusal may call it before --cpu and its like are read; that is why the
    // CPU and ROM size below ask the options first and fall back on wanted.
    auto runEvents = [&]() -> TJsonRunEvents* {
        if (!json) return nullptr;
        // The first call settles the contents; a later one returns the same object and does not
        // see options read since. That holds up because a refusal returns at once, and the one
        // other call comes after the settings are stored.
        if (events) return events.get();
        TJsonRunInfo info;
        info.tool = kProgram;
        info.version = ZK4_VERSION;
        info.readOnly = isSet("read");
        // Several ports: each worker writes its own objects; a refusal before
        // them is the batch's, no one port's.
        const bool batch = MultiPortWanted(parser) && !isSet("worker");
        if (!batch && !isSet("auto-check")) {
            const std::string port = value("port");
            // Without --port the settings' default port is named. A device path or adapter name is
            // kept letter for letter, since capitals would change it; a plain name is brought to
            // the form used later, com3 to COM3. The empty() test protects front(), which must not
            // be called on an empty string.
            info.port = !isSet("port") ? PortNameOf(wanted.Settings.Port)
                        : (!port.empty() && port.front() == '/') || IsAdapterName(port)
                            ? port
                            : Upper(WithoutDevicePrefix(port));
        }
        info.imageFile = imagePath;
        const char* cpu = CpuName(wanted.Settings.fCPUType);
        const char* rom = RomSizeText(wanted.Settings.fROMSize);
        // The result of CpuName is tested for null, as a std::string must not be built from a null
        // pointer. A --cpu value is shown as typed, in capitals, since at an early refusal it has
        // not been checked yet.
        info.cpu = isSet("cpu") ? Upper(value("cpu")) : cpu ? cpu : "";
        info.romSize = isSet("rom-size") ? Upper(value("rom-size")) : rom ? rom : "";
        info.rewrite = isSet("rewrite");
        info.autoCheck = isSet("auto-check");
        info.skipSame = isSet("skip-same");
        info.verifyReadback = isSet("verify-readback");
        info.init = isSet("init");
        if (isSet("backup")) info.backupFile = AbsolutePath(value("backup"));
        if (isSet("read")) info.readFile = AbsolutePath(value("read"));
        if (isSet("log-dir")) info.logDir = AbsolutePath(value("log-dir"));
        // Same rule as for recordPath further down, repeated because a refusal may come before
        // that line. An empty --record falls back on the default here and is turned down as a
        // usage error there.
        info.recordFile = !value("record").empty() ? AbsolutePath(value("record")) : DefaultRecordPath();
        events = std::make_unique<TJsonRunEvents>(info, [](const std::string& line) { ConsoleWrite(stdout, line); });
        return events.get();
    };
    // A run refused before any port: its result says why.
    auto refused = [&](int status, const char* reason) {
        // The null update tells the listener that no update ran. Each caller has already written
        // its message to standard error, so without --json only the status is left to return.
        if (TJsonRunEvents* e = runEvents()) e->RunEnded(status, reason, nullptr);
        return status;
    };

    // The read-out file of a backup or of a read-only run.
    TOsBackupFiles backupFiles;
    TUpdateOptions flash;
    // flash only borrows backupFiles, which lives in main's frame; the runs started below return
    // before main does, so the pointer and its copies stay valid.
    flash.files = &backupFiles;
    flash.verifyReadback = isSet("verify-readback");
    for (const auto& [name, target] : {std::pair{"backup", &flash.backupPath}, std::pair{"read", &flash.readPath}}) {
        if (!isSet(name)) continue;
        const std::string option = std::string("--") + name;
        const std::string file = value(name);
        if (file.empty()) return UsageError(parser, option + " needs a file name");
        if (!EndsWithMot(file))
            return UsageError(parser, option + " writes S-records: the file name must end in .mot, so that --image "
                                               "can load it back");
        // Asked before NameTaken, which would also refuse an existing image file, but with status
        // 73 and a text that does not say why the two names clash.
        if (isSet("image") && SameFile(file, value("image")))
            return UsageError(parser, option + " would overwrite the --image file");
        if (MultiPortWanted(parser))
            return UsageError(parser, option + " writes one file: it cannot be combined with several ports");
        *target = AbsolutePath(file);
        // A backup is the only copy of what is about to be erased: it never
        // takes another file's place (a dangling symbolic link counts too).
        if (NameTaken(file)) {
            WriteText(stderr, std::string(kProgram) + ": " + option + ": " + *target +
                                  " exists already; it is never replaced: give a name that is not taken\n");
            // Goes through refused, not UsageError: the command line is well formed, and with
            // --json the run still has to end with a result object.
            return refused(ExitCantCreate, RunEndReason::FileExists);
        }
    }
    if (isSet("read") && (isSet("backup") || isSet("verify-readback") || isSet("skip-same")))
        return UsageError(parser, "--read changes nothing on the reader/writer: it cannot be combined with --backup, "
                                  "--verify-readback or --skip-same");
    flash.skipSame = isSet("skip-same");
    // Static, so the pointer that flash and its copies carry stays valid until the program ends.
    static TOsUpdateLogFiles logFiles;
    if (isSet("log-dir")) {
        if (value("log-dir").empty()) return UsageError(parser, "--log-dir needs a folder");
        flash.logDir = AbsolutePath(value("log-dir"));
        flash.logFiles = &logFiles;
    }

    CliSession::Options options;
    options.debug = isSet("debug");
    options.stopRequests = &g_stopRequests;
    std::string mapError;
    if (!ReadPortMap(value("port-map"), options.portMap, mapError)) return UsageError(parser, mapError);

    // The settings dialog's fields.
    if (isSet("cpu")) {
        const std::string cpu = Upper(value("cpu"));
        // Zero stands for an unknown name, so none of the Cpu constants may be 0.
        wanted.Settings.fCPUType = cpu == "RX231" ? CpuRX231 : cpu == "RX630" ? CpuRX630 : cpu == "RX63T" ? CpuRX63T : 0;
        if (!wanted.Settings.fCPUType) return UsageError(parser, "--cpu must be RX231, RX630 or RX63T");
    }
    if (isSet("rom-size")) {
        // fROMSize is an index into the RomSizeText list, not a number of bytes. Starting from -1
        // tells a size that matched nothing from index 0, and both sides are compared in capitals,
        // so 1.5m finds 1.5M.
        wanted.Settings.fROMSize = -1;
        for (int i = 0; i < RomSizeCount; ++i)
            if (Upper(value("rom-size")) == Upper(RomSizeText(i))) wanted.Settings.fROMSize = i;
        if (wanted.Settings.fROMSize < 0) {
            std::string sizes;
            // Commas between, and "or" before the last: with three sizes A, B and C, index 0 gets
            // a comma (2 < 3), index 1 gets "or" (3 is not below 3, but 2 is) and index 2 gets
            // nothing, which reads A, B or C.
            for (int i = 0; i < RomSizeCount; ++i)
                sizes += std::string(RomSizeText(i)) + (i + 2 < RomSizeCount ? ", " : i + 1 < RomSizeCount ? " or " : "");
            return UsageError(parser, "--rom-size must be " + sizes);
        }
    }
    // The numbers the settings dialog takes, within the same ranges.
    for (const TNumberRange& r : NumberRanges()) {
        if (!isSet(r.option)) continue;
        // A double, because --freq takes decimals. The || keeps text that is no number away from
        // StoreNumberSetting, which then checks the value and writes it into wanted.
        double number = 0;
        if (!ReadNumberText(value(r.option), number) || !StoreNumberSetting(r.setting, number, wanted))
            return UsageError(parser, NumberOptionRefusal(r.setting));
    }
    wanted.Loose.fInit = isSet("init");
    wanted.Loose.fInitScanMode = isSet("init-scan-mode");
    wanted.Loose.fDispTxInfo = isSet("tx-trace");
    wanted.Loose.fDispRecInfo = isSet("rx-trace");
    // Captures a copy of wanted as it is now, so the settings have to be stored above this point;
    // a later change would not reach a session.
    options.settings = [wanted](TMainState& s) {
        s.Settings = wanted.Settings;
        s.Loose = wanted.Loose;
    };

    UpdateCommandOptions update;
    update.imagePath = imagePath;
    update.flash = flash;
    update.waitForEnter = !isSet("yes");
    update.port.autoCheck = isSet("auto-check");
    update.port.rewrite = isSet("rewrite");
    if (isSet("rewrite-speed")) {
        const int bps = IntegerOf(value("rewrite-speed"));
        // The item is the position in the dialog's list of speeds, so 38400 gives 2. In Choice -1
        // means as preset from the settings; here it marks a speed not on the list and ends the
        // run before it could be taken for that.
        update.port.rewriteSpeedItem = bps == 9600 ? 0 : bps == 19200 ? 1 : bps == 38400 ? 2 : bps == 115200 ? 3 : -1;
        if (update.port.rewriteSpeedItem < 0)
            return UsageError(parser, "--rewrite-speed must be 9600, 19200, 38400 or 115200");
    }
    if (isSet("port")) {
        std::string port = value("port");
        // port is rewritten step by step into a COM name; given keeps the person's own spelling
        // for the labels that messages show.
        const std::string given = port;
        // A port named by its adapter or a stable link: the COM name of the
        // port it is now, or the list when it is not there.
        OsPortSource present(options.portMap);
        // Four ways lead on from here: a refused name is a usage error, one that matches no port
        // ends with status 2 unless a station waits for it, one that is found brings its COM name,
        // and with any other outcome port goes on as given to the device-path and COM checks
        // below.
        const TNamedPort named = NamePortByAdapter(port, present);
        if (named.outcome == TNamedPort::Refused) return UsageError(parser, named.message);
        if (named.outcome == TNamedPort::NotPresent && station) {
            // A station waits for its adapter: a COM name of its own that
            // stands for the name as given, looked up again at every probe.
            present.Refresh();
            // Takes the lowest number the directory does not list: with COM1 and COM2 present,
            // COM3. Should all 255 be in use, port keeps the name as given and the COM check below
            // refuses it.
            for (int n = 1; n <= 255; ++n)
                if (const std::string com = "COM" + std::to_string(n); present.Directory().PathOf(com).empty()) {
                    options.portLabels[com] = given;
                    port = com;
                    break;
                }
        } else if (named.outcome == TNamedPort::NotPresent) {
            WriteText(stderr, std::string(kProgram) + ": " + named.message);
            // Status 2, like a search that finds no reader/writer, not 64, so a script can tell an
            // unplugged adapter from a wrong command line.
            return refused(ExitNoReaderWriter, RunEndReason::NotFound);
        }
        if (named.outcome == TNamedPort::Found) {
            options.portLabels[named.comName] = given;
            port = named.comName;
        } else if (!port.empty() && port.front() == '/') {
            // A device path becomes a COM name of the port list: its own one
            // when the directory lists it, else the first free number.
            OsPortSource probe(options.portMap);
            probe.Refresh();
            // Stays empty if the directory lists the path under no name and all 255 numbers are
            // taken; the empty port name is then refused by the check below.
            std::string name;
            for (const auto& e : probe.Directory().Entries())
                if (e.path == port) name = e.comName;
            for (int n = 1; name.empty() && n <= 255; ++n)
                if (probe.Directory().PathOf("COM" + std::to_string(n)).empty()) name = "COM" + std::to_string(n);
            // Without this entry a number picked just now would lead to no device when the session
            // looks the port up.
            options.portMap.emplace_back(name, port);
            // Messages name the device as it was given, not by a number the person never saw.
            options.portLabels[name] = given;
            port = name;
        }
        port = Upper(WithoutDevicePrefix(port));
        // COM12 gives 12. A name of three characters or fewer gives 0 without a call to substr,
        // which throws when the start lies past the end, and 0 is refused as out of range.
        const int n = port.size() > 3 ? IntegerOf(port.substr(3)) : 0;
        if (port.rfind("COM", 0) != 0 || n < 1 || n > 255)
            return UsageError(parser, "--port must be COM1 to COM255, a device path or usb-serial=SERIAL");
        // Reached only with --port. Otherwise the name stays empty until the default from the
        // settings is filled in, just before a station worker or a single run starts.
        update.port.port = port;
    }

    // With --json standard output is the objects' alone.
    TerminalLogPane pane(json ? stderr : stdout);
    TerminalMessages boxes;
    if (isSet("image-info")) {
        CliSession session(options, pane, boxes);
        return ImageInfoCommand(imagePath).Run(session);
    }
    if (isSet("list-ports")) {
        // Each port's entry of the port list, then what the system says of it.
        OsPortSource ports(options.portMap);
        ports.Refresh();
        WriteText(stdout, PortListingText(ports.Directory().Entries()));
        return 0;
    }
    if (isSet("list-port-names")) {
        OsPortSource ports(options.portMap);
        TEnumCom list(ports);
        list.EnumComPorts();
        std::string text;
        for (const auto& p : list.Ports) text += p.PortName + "\n";
        WriteText(stdout, text);
        return 0;
    }

    // The update needs the deployment values before it touches the reader/writer.
    const std::string systemDir = SystemSettingsFolder();
    // Serves twice: its folder is one place to look for the deployment file, and the coordinators
    // are given it as the executable of their workers.
    const std::string programPath = OwnProgramPath(arguments.empty() ? kProgram : arguments.front());
    const std::string configPath =
        DeploymentFilePathFor(value("config"), EnvironmentValue(DeploymentEnvVar), FolderOf(programPath), systemDir);
    const TDeploymentResult deployment = ReadDeploymentFile(configPath);
    // Each fault the reader returned is written, not just the first, so the file can be mended in
    // one go. The test stands before the coordinators, which are not given the values themselves,
    // so that a bad file is reported once instead of by each worker.
    if (!deployment.settings) {
        std::string text;
        for (const auto& e : deployment.errors) text += std::string(kProgram) + ": " + e + "\n";
        WriteText(stderr, text);
        return refused(ExitConfig, RunEndReason::ConfigInvalid);
    }
    if (isSet("record") && value("record").empty()) return UsageError(parser, "--record needs a file name");
    const std::string recordPath = isSet("record") ? AbsolutePath(value("record")) : DefaultRecordPath();
    // --station runs this program in two roles. Without --worker it is the coordinator, which
    // plans the ports and runs the shift; with it, the branch after this one handles a single
    // port.
    if (station && !isSet("worker")) {
        StationOptions shift;
        std::string planError;
        if (!PlanMultiPort(parser, recordPath, shift.ports, planError)) return UsageError(parser, planError);
        shift.ports.program = kProgram;
        shift.ports.version = ZK4_VERSION;
        shift.ports.executable = programPath;
        shift.ports.json = json;
        shift.requests = &g_stopRequests;
        shift.noticeByCommand = isSet("power-cycle-cmd");
        return RunStations(shift);
    }
    if (station) {
        StationWorkerOptions st;
        // Filled in before update is copied into st on the next line, or the worker would start
        // without a port name.
        if (update.port.port.empty()) update.port.port = PortNameOf(wanted.Settings.Port);
        st.update = update;
        st.session = options;
        st.deployment = &*deployment.settings;
        st.recordPath = recordPath;
        st.program = kProgram;
        st.version = ZK4_VERSION;
        if (isSet("backup-dir")) st.backupDir = AbsolutePath(value("backup-dir"));
        if (isSet("power-cycle-cmd")) st.powerCycleCmd = AbsolutePath(value("power-cycle-cmd"));
        st.yes = isSet("yes");
        st.json = json;
        if (json) {
            // Each unit's "start", as a single run's.
            TJsonRunInfo& info = st.jsonInfo;
            info.tool = kProgram;
            info.version = ZK4_VERSION;
            info.imageFile = imagePath;
            const char* cpu = CpuName(wanted.Settings.fCPUType);
            const char* rom = RomSizeText(wanted.Settings.fROMSize);
            info.cpu = cpu ? cpu : "";
            info.romSize = rom ? rom : "";
            info.rewrite = isSet("rewrite");
            info.skipSame = isSet("skip-same");
            info.verifyReadback = isSet("verify-readback");
            info.init = isSet("init");
            if (isSet("log-dir")) info.logDir = AbsolutePath(value("log-dir"));
            info.recordFile = recordPath;
        }
        return RunStationWorker(std::move(st));
    }
    // The first test keeps a worker from starting workers of its own, whatever port options it was
    // given.
    if (!isSet("worker") && MultiPortWanted(parser)) {
        MultiPortOptions batch;
        std::string planError;
        if (!PlanMultiPort(parser, recordPath, batch, planError)) return UsageError(parser, planError);
        batch.program = kProgram;
        batch.version = ZK4_VERSION;
        batch.executable = programPath;
        batch.json = json;
        batch.stops = &g_stopRequests;
        return RunMultiPort(batch);
    }
    // With a name filled in, RunToEnd takes the port's ownership before it connects, also for the
    // default port. An empty name would skip that step and leave the port to the dialog's
    // preselection.
    if (update.port.port.empty()) update.port.port = PortNameOf(wanted.Settings.Port);
    CliSession session(options, pane, boxes);
    session.Cont().Deployment = *deployment.settings;
    TJsonRunEvents* jsonEvents = runEvents();
    // Progress objects are spaced by the run's own clock.
    if (jsonEvents) jsonEvents->ticks = [&session] { return session.Clock().GetTickCount(); };
    // The values are matched by position to UpdateReport::Options, whose first four fields are all
    // strings, so a swap among them would compile without a word.
    UpdateReport report({recordPath, kProgram, ZK4_VERSION, imagePath, isSet("worker"), jsonEvents});
    // Has to come before the next line copies update into the command, which would otherwise run
    // without the record and, in a worker, without the coordinator's notice. session and report
    // are locals of main and live until Run has returned.
    report.Attach(update);
    return UpdateCommand(update).Run(session, report.Progress());
}
