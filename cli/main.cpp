// zk4update-cli: the update tool in a terminal, for scripts and production
// lines. Without a command option it runs the start-up connection and the
// update, as the desktop program does from its first show and its update
// button.
#include "BackupFileOs.h"
#include "CliSession.h"
#include "DeploymentFile.h"
#include "ImageInfoCommand.h"
#include "MultiPortCommand.h"
#include "SettingRanges.h"
#include "StopSignals.h"
#include "TerminalLogPane.h"
#include "TerminalMessages.h"
#include "UpdateCommand.h"
#include "UpdateLogFileOs.h"
#include "UpdateRecordFile.h"
#include "UpdateReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int UsageError(const QCommandLineParser& parser, const QString& message) {
    std::fprintf(stderr, "zk4update-cli: %s\n\n%s", qUtf8Printable(message), qUtf8Printable(parser.helpText()));
    return ExitUsage;
}

struct Opt {
    const char* name;
    const char* help;
    const char* value; // nullptr: a switch
};

const Opt kOptions[] = {
    {"image-info", "Load the firmware image and print its start address, end address and CRC, then exit.", nullptr},
    {"list-ports", "Print the entries of the port list and exit.", nullptr},
    {"image",
     "Load FILE (.MOT S-records or .HEX Intel HEX) instead of the built-in image, as a file dropped on "
     "the main window.",
     "FILE"},
    {"port",
     "The port of the reader/writer: COMn or a device path (default: COM1). Given more than once, every "
     "named reader/writer is updated at the same time, each on its own line.",
     "PORT"},
    {"ports",
     "Several ports at once, separated by commas (COM3,COM4): each reader/writer is updated at the same time. "
     "Exit status then: 0 every reader/writer OK, 1 any NG, 2 none found.",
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
};

// Ctrl+C and SIGTERM as the signal handlers deliver them.
TStopRequests g_stopRequests;

} // namespace

int main(int argc, char* argv[]) {
    // Before anything else: from here on a closed output, a hang-up or a
    // Ctrl+C cannot end the program where it stands.
    InstallStopSignals(g_stopRequests);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zk4update-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZK4_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Firmware update tool for the ZK4 RFID reader/writer (M515V7), command-line edition.\n"
                       "Without --image-info or --list-ports it finds the reader/writer and updates its firmware.\n"
                       "\n"
                       "Exit status:\n"
                       "   0  OK (--image-info: the image is loaded)\n"
                       "   1  the update ended NG on the reader/writer (several ports: on any of them)\n"
                       "   2  no usable reader/writer was found (or its model is not supported)\n"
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
                       "      the reader/writer to be written again in re-write mode)"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    for (const Opt& o : kOptions) {
        QString help = QString::fromUtf8(o.help);
        for (const TNumberRange& r : NumberRanges())
            if (std::string(r.option) == o.name) help = help.arg(QString::fromStdString(NumberOptionValues(r.setting)));
        QCommandLineOption opt(QString::fromLatin1(o.name), help);
        if (o.value) opt.setValueName(QString::fromLatin1(o.value));
        parser.addOption(opt);
    }
    // A run among several started by --port/--ports/--all-ports.
    QCommandLineOption workerOption(QStringLiteral("worker"));
    workerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(workerOption);
    auto isSet = [&](const char* n) { return parser.isSet(QString::fromLatin1(n)); };
    auto value = [&](const char* n) { return parser.value(QString::fromLatin1(n)); };

    if (!parser.parse(QCoreApplication::arguments())) return UsageError(parser, parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                    qUtf8Printable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return UsageError(parser, QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    std::string imagePath;
    if (isSet("image")) {
        const QString file = value("image");
        if (file.isEmpty()) return UsageError(parser, QStringLiteral("--image needs a file name"));
        // A drop hands over a full path; a relative name is taken from the current folder.
        imagePath = QFileInfo(file).absoluteFilePath().toStdString();
    }

    // The read-out file of a backup or of a read-only run.
    TOsBackupFiles backupFiles;
    TUpdateOptions flash;
    flash.files = &backupFiles;
    flash.verifyReadback = isSet("verify-readback");
    for (const auto& [name, target] : {std::pair{"backup", &flash.backupPath}, std::pair{"read", &flash.readPath}}) {
        if (!isSet(name)) continue;
        const QString option = QStringLiteral("--") + QLatin1String(name);
        const QString file = value(name);
        if (file.isEmpty()) return UsageError(parser, option + QStringLiteral(" needs a file name"));
        if (!file.endsWith(QLatin1String(".mot"), Qt::CaseInsensitive))
            return UsageError(parser, option + QStringLiteral(" writes S-records: the file name must end in .mot, so "
                                                              "that --image can load it back"));
        if (isSet("image") && QFileInfo::exists(file) &&
            QFileInfo(file).canonicalFilePath() == QFileInfo(value("image")).canonicalFilePath())
            return UsageError(parser, option + QStringLiteral(" would overwrite the --image file"));
        if (MultiPortWanted(parser))
            return UsageError(parser, option + QStringLiteral(" writes one file: it cannot be combined with several "
                                                              "ports"));
        *target = QFileInfo(file).absoluteFilePath().toStdString();
        // A backup is the only copy of what is about to be erased: it never
        // takes another file's place (a dangling symbolic link counts too).
        if (QFileInfo(file).exists() || QFileInfo(file).isSymLink()) {
            std::fprintf(stderr,
                         "zk4update-cli: %s: %s exists already; it is never replaced: give a name that is not "
                         "taken\n",
                         qUtf8Printable(option), target->c_str());
            return ExitCantCreate;
        }
    }
    if (isSet("read") && (isSet("backup") || isSet("verify-readback") || isSet("skip-same")))
        return UsageError(parser, QStringLiteral("--read changes nothing on the reader/writer: it cannot be combined "
                                                 "with --backup, --verify-readback or --skip-same"));
    flash.skipSame = isSet("skip-same");
    static TOsUpdateLogFiles logFiles;
    if (isSet("log-dir")) {
        if (value("log-dir").isEmpty()) return UsageError(parser, QStringLiteral("--log-dir needs a folder"));
        flash.logDir = QFileInfo(value("log-dir")).absoluteFilePath().toStdString();
        flash.logFiles = &logFiles;
    }

    CliSession::Options options;
    options.debug = isSet("debug");
    options.stopRequests = &g_stopRequests;
    QString mapError;
    if (!ReadPortMap(value("port-map"), options.portMap, mapError)) return UsageError(parser, mapError);

    // The settings dialog's fields.
    TMainState wanted;
    if (isSet("cpu")) {
        const QString cpu = value("cpu").toUpper();
        wanted.Settings.fCPUType = cpu == QLatin1String("RX231")   ? CpuRX231
                                   : cpu == QLatin1String("RX630") ? CpuRX630
                                   : cpu == QLatin1String("RX63T") ? CpuRX63T
                                                                   : 0;
        if (!wanted.Settings.fCPUType) return UsageError(parser, QStringLiteral("--cpu must be RX231, RX630 or RX63T"));
    }
    if (isSet("rom-size")) {
        wanted.Settings.fROMSize = -1;
        for (int i = 0; i < RomSizeCount; ++i)
            if (value("rom-size").compare(QString::fromLatin1(RomSizeText(i)), Qt::CaseInsensitive) == 0)
                wanted.Settings.fROMSize = i;
        if (wanted.Settings.fROMSize < 0) {
            QString sizes;
            for (int i = 0; i < RomSizeCount; ++i)
                sizes += QString::fromLatin1(RomSizeText(i)) + QLatin1String(i + 2 < RomSizeCount   ? ", "
                                                                             : i + 1 < RomSizeCount ? " or "
                                                                                                    : "");
            return UsageError(parser, QStringLiteral("--rom-size must be %1").arg(sizes));
        }
    }
    // The numbers the settings dialog takes, within the same ranges.
    for (const TNumberRange& r : NumberRanges()) {
        if (!isSet(r.option)) continue;
        double number = 0;
        if (!ReadNumberText(value(r.option).toStdString(), number) || !StoreNumberSetting(r.setting, number, wanted))
            return UsageError(parser, QString::fromStdString(NumberOptionRefusal(r.setting)));
    }
    wanted.Loose.fInit = isSet("init");
    wanted.Loose.fInitScanMode = isSet("init-scan-mode");
    wanted.Loose.fDispTxInfo = isSet("tx-trace");
    wanted.Loose.fDispRecInfo = isSet("rx-trace");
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
        const int bps = value("rewrite-speed").toInt();
        update.port.rewriteSpeedItem = bps == 9600 ? 0 : bps == 19200 ? 1 : bps == 38400 ? 2 : bps == 115200 ? 3 : -1;
        if (update.port.rewriteSpeedItem < 0)
            return UsageError(parser, QStringLiteral("--rewrite-speed must be 9600, 19200, 38400 or 115200"));
    }
    if (isSet("port")) {
        QString port = value("port");
        const QString given = port;
        if (port.startsWith(QLatin1Char('/'))) {
            // A device path becomes a COM name of the port list: its own one
            // when the directory lists it, else the first free number.
            QtPortSource probe(options.portMap);
            probe.Refresh();
            QString name;
            for (const auto& e : probe.Directory().Entries())
                if (QString::fromStdString(e.path) == port) name = QString::fromStdString(e.comName);
            for (int n = 1; name.isEmpty() && n <= 255; ++n)
                if (probe.Directory().PathOf("COM" + std::to_string(n)).empty()) name = QStringLiteral("COM%1").arg(n);
            options.portMap.emplace_back(name.toStdString(), port.toStdString());
            // Messages name the device as it was given, not by a number the person never saw.
            options.portLabels[name.toStdString()] = given.toStdString();
            port = name;
        }
        port = port.toUpper();
        if (!port.startsWith(QLatin1String("COM")) || port.mid(3).toInt() < 1 || port.mid(3).toInt() > 255)
            return UsageError(parser, QStringLiteral("--port must be COM1 to COM255 or a device path"));
        update.port.port = port.toStdString();
    }

    TerminalLogPane pane;
    TerminalMessages boxes;
    if (isSet("image-info")) {
        CliSession session(options, pane, boxes);
        return ImageInfoCommand(imagePath).Run(session);
    }
    if (isSet("list-ports")) {
        QtPortSource ports(options.portMap);
        TEnumCom list(ports);
        list.EnumComPorts();
        for (const auto& p : list.Ports) std::printf("%s\n", PortEntryText(p).c_str());
        return 0;
    }

    // The update needs the deployment values before it touches the reader/writer.
    const QString configPath = DeploymentFilePath(value("config"));
    const TDeploymentResult deployment = LoadDeploymentFile(configPath);
    if (!deployment.settings) {
        for (const auto& e : deployment.errors) std::fprintf(stderr, "zk4update-cli: %s\n", e.c_str());
        return ExitConfig;
    }
    if (isSet("record") && value("record").isEmpty())
        return UsageError(parser, QStringLiteral("--record needs a file name"));
    const QString recordPath =
        isSet("record") ? QFileInfo(value("record")).absoluteFilePath() : DefaultUpdateRecordPath();
    if (!isSet("worker") && MultiPortWanted(parser)) {
        MultiPortOptions batch;
        QString planError;
        if (!PlanMultiPort(parser, recordPath, batch, planError)) return UsageError(parser, planError);
        return RunMultiPort(batch);
    }
    if (update.port.port.empty()) update.port.port = PortNameOf(wanted.Settings.Port);
    CliSession session(options, pane, boxes);
    session.Cont().Deployment = *deployment.settings;
    UpdateReport report({recordPath, QCoreApplication::applicationName().toStdString(),
                         QCoreApplication::applicationVersion().toStdString(), imagePath, isSet("worker")});
    report.Attach(update);
    return UpdateCommand(update).Run(session, report.Progress());
}
