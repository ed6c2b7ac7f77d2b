// zk4sim: a simulated ZK4 reader/writer (firmware, interface board and the
// microcontroller's boot program) on a pseudo-terminal, in real time. The
// first line of output is the terminal's device path; the simulator runs
// until it is stopped or its standard input closes.
#include "DeploymentFile.h"
#include "PtyLine.h"
#include "SimBootRx.h"
#include "SimReaderWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

int Usage(const QString& text) {
    std::fprintf(stderr, "zk4sim: %s\n", qPrintable(text));
    return 64;
}

bool ParseNumber(const QString& text, uint64_t& out) {
    bool ok = false;
    out = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                    : text.toULongLong(&ok, 10);
    return ok;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zk4sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated ZK4 reader/writer on a pseudo-terminal.\n\n"
                       "No firmware: when the nine bytes of the firmware's version text at 0xFFFC0100\n"
                       "are blank (0xFF), the flash holds no firmware, and the microcontroller stays in\n"
                       "its boot program after every reset and power-on (an erase that no write\n"
                       "followed leaves it so). Otherwise the firmware runs and reports that text as\n"
                       "its ROM version.\n\n"
                       "After acknowledging a new bit rate the boot program's UART takes 30 ms to\n"
                       "switch; what arrives meanwhile is lost."));
    parser.addHelpOption();
    const QCommandLineOption cpuOpt(QStringLiteral("cpu"), QStringLiteral("Microcontroller: RX231, RX630 or RX63T."),
                                    QStringLiteral("cpu"), QStringLiteral("RX231"));
    const QCommandLineOption baudOpt(QStringLiteral("baud"),
                                     QStringLiteral("Bit rate of the reader/writer: 9600, 19200, 38400 or 115200."),
                                     QStringLiteral("bps"), QStringLiteral("19200"));
    const QCommandLineOption modelOpt(QStringLiteral("model"), QStringLiteral("Model name it reports."),
                                      QStringLiteral("name"), QStringLiteral("M515V7"));
    const QCommandLineOption versionOpt(QStringLiteral("rom-version"),
                                        QStringLiteral("ROM version of the older firmware it starts with "
                                                       "(not with --flash-in)."),
                                        QStringLiteral("text"), QStringLiteral("ZK4V1.00A"));
    const QCommandLineOption rewriteOpt(QStringLiteral("rewrite-state"),
                                        QStringLiteral("A reader/writer whose last update failed: the "
                                                       "microcontroller starts in its boot program, with the "
                                                       "interface board in front."));
    const QCommandLineOption ifbOpt(QStringLiteral("if-board"), QStringLiteral("An interface board sits in front."));
    const QCommandLineOption noIdOpt(QStringLiteral("no-id-protection"),
                                     QStringLiteral("The boot program asks for no ID code."));
    const QCommandLineOption configOpt(QStringLiteral("config"),
                                       QStringLiteral("Take the guard code and ID code from this settings file."),
                                       QStringLiteral("file"));
    const QCommandLineOption guardOpt(QStringLiteral("guard-code"), QStringLiteral("Program-mode guard code."),
                                      QStringLiteral("digits"));
    const QCommandLineOption idOpt(QStringLiteral("id-code"), QStringLiteral("The ID code the device accepts."),
                                   QStringLiteral("code"));
    const QCommandLineOption refuseBlockOpt(QStringLiteral("refuse-erase-block"),
                                            QStringLiteral("Erasing this block (by number) fails."),
                                            QStringLiteral("n"));
    const QCommandLineOption refuseAddrOpt(QStringLiteral("refuse-erase-address"),
                                           QStringLiteral("Erasing the block holding this address fails."),
                                           QStringLiteral("address"));
    const QCommandLineOption refuseProgOpt(QStringLiteral("refuse-program"),
                                           QStringLiteral("Programming the unit at this address fails."),
                                           QStringLiteral("address"));
    const QCommandLineOption wrongCrcOpt(QStringLiteral("wrong-crc"), QStringLiteral("The CRC command lies."));
    const QCommandLineOption silentOpt(QStringLiteral("silent"), QStringLiteral("Never answer."));
    const QCommandLineOption vanishOpt(QStringLiteral("vanish-after"),
                                       QStringLiteral("Disappear after hearing this many bytes."),
                                       QStringLiteral("bytes"));
    const QCommandLineOption flashInOpt(QStringLiteral("flash-in"),
                                        QStringLiteral("Start with this user area (a 262144-byte file, "
                                                       "0xFFFC0000 first); its content alone decides whether the "
                                                       "firmware runs (see No firmware above)."),
                                        QStringLiteral("file"));
    const QCommandLineOption flashOutOpt(QStringLiteral("flash-out"),
                                         QStringLiteral("Write the user area here after each reset and at exit."),
                                         QStringLiteral("file"));
    parser.addOptions({cpuOpt, baudOpt, modelOpt, versionOpt, rewriteOpt, ifbOpt, noIdOpt, configOpt, guardOpt, idOpt,
                       refuseBlockOpt, refuseAddrOpt, refuseProgOpt, wrongCrcOpt, silentOpt, vanishOpt, flashInOpt,
                       flashOutOpt});
    const QCommandLineOption lineRateOpt(
        QStringLiteral("line-rate"),
        QStringLiteral("Bytes take the time they take on a real line at the bit rate in use (10 bits a byte), in "
                       "both directions."));
    parser.addOption(lineRateOpt);
    // Faults a service line meets, counted in bytes heard from the tool.
    const QCommandLineOption silentAfterOpt(
        QStringLiteral("silent-after"),
        QStringLiteral("Stop answering once this many bytes have been heard (the line stays open)."),
        QStringLiteral("bytes"));
    const QCommandLineOption lateAfterOpt(
        QStringLiteral("late-after"),
        QStringLiteral("Once this many bytes have been heard, every answer leaves --late-ms late."),
        QStringLiteral("bytes"));
    const QCommandLineOption lateMsOpt(QStringLiteral("late-ms"),
                                       QStringLiteral("How late a late answer is (default 3500, longer than any of "
                                                      "the tool's reply time-outs)."),
                                       QStringLiteral("ms"), QStringLiteral("3500"));
    const QCommandLineOption garbleAfterOpt(
        QStringLiteral("garble-after"),
        QStringLiteral("The first answer after this many bytes heard has one byte changed (its sum no longer fits)."),
        QStringLiteral("bytes"));
    const QCommandLineOption refuseProgramModeOpt(
        QStringLiteral("refuse-program-mode"),
        QStringLiteral("The reader/writer refuses program mode (status \"1\"), whatever the guard code."));
    parser.addOptions({silentAfterOpt, lateAfterOpt, lateMsOpt, garbleAfterOpt, refuseProgramModeOpt});
    const QCommandLineOption corruptReadOpt(
        QStringLiteral("corrupt-read"),
        QStringLiteral("Memory reads answer the byte at this address changed, with a right SUM (a flash holding a "
                       "wrong byte)."),
        QStringLiteral("address"));
    const QCommandLineOption refuseReadOpt(QStringLiteral("refuse-read"),
                                           QStringLiteral("Memory reads covering this address are refused (reads "
                                                          "below it are answered)."),
                                           QStringLiteral("address"));
    parser.addOptions({corruptReadOpt, refuseReadOpt});
    if (!parser.parse(QCoreApplication::arguments())) return Usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) return Usage(QStringLiteral("unexpected argument"));

    SimReaderWriterConfig rw;
    SimBootConfig boot;
    const QString cpu = parser.value(cpuOpt).toUpper();
    if (cpu == QLatin1String("RX231"))
        boot.cpu = SimBootCpu::RX231;
    else if (cpu == QLatin1String("RX630"))
        boot.cpu = SimBootCpu::RX630;
    else if (cpu == QLatin1String("RX63T"))
        boot.cpu = SimBootCpu::RX63T;
    else
        return Usage(QStringLiteral("--cpu must be RX231, RX630 or RX63T"));

    const int baud = parser.value(baudOpt).toInt();
    int code;
    switch (baud) {
    case 19200: code = 0; break;
    case 9600: code = 1; break;
    case 38400: code = 2; break;
    case 115200: code = 3; break;
    default: return Usage(QStringLiteral("--baud must be 9600, 19200, 38400 or 115200"));
    }
    rw.opMode.flags = uint8_t((code << 6) | (rw.opMode.flags & 0x3F));
    rw.modelName = parser.value(modelOpt).toStdString();
    rw.modelName.resize(9, ' ');
    rw.romVersion = parser.value(versionOpt).toStdString();
    rw.romVersion.resize(9, ' ');
    if (parser.isSet(rewriteOpt)) {
        rw.bootAtPowerOn = true;
        rw.ifBoardPresent = true;
    }
    if (parser.isSet(ifbOpt)) rw.ifBoardPresent = true;
    boot.idProtection = !parser.isSet(noIdOpt);

    if (parser.isSet(configOpt)) {
        const TDeploymentResult d = LoadDeploymentFile(parser.value(configOpt));
        if (!d.settings) return Usage(QString::fromStdString(d.errors.front()));
        rw.guardCode = d.settings->GuardCode;
        boot.idCode = d.settings->IdCodeA;
    }
    if (parser.isSet(guardOpt)) rw.guardCode = parser.value(guardOpt).toStdString();
    if (parser.isSet(idOpt)) boot.idCode = parser.value(idOpt).toStdString();

    uint64_t n = 0;
    if (parser.isSet(refuseBlockOpt)) {
        if (!ParseNumber(parser.value(refuseBlockOpt), n)) return Usage(QStringLiteral("bad --refuse-erase-block"));
        boot.refuseEraseBlock = int(n);
    }
    if (parser.isSet(refuseAddrOpt)) {
        if (!ParseNumber(parser.value(refuseAddrOpt), n)) return Usage(QStringLiteral("bad --refuse-erase-address"));
        boot.refuseEraseAddress = uint32_t(n);
    }
    if (parser.isSet(refuseProgOpt)) {
        if (!ParseNumber(parser.value(refuseProgOpt), n)) return Usage(QStringLiteral("bad --refuse-program"));
        boot.refuseProgramAddress = uint32_t(n);
    }
    boot.wrongCrc = parser.isSet(wrongCrcOpt);
    if (parser.isSet(corruptReadOpt)) {
        if (!ParseNumber(parser.value(corruptReadOpt), n)) return Usage(QStringLiteral("bad --corrupt-read"));
        boot.corruptReadAddress = uint32_t(n);
    }
    if (parser.isSet(refuseReadOpt)) {
        if (!ParseNumber(parser.value(refuseReadOpt), n)) return Usage(QStringLiteral("bad --refuse-read"));
        boot.refuseReadAddress = uint32_t(n);
    }
    uint64_t vanishAfter = 0;
    if (parser.isSet(vanishOpt) && !ParseNumber(parser.value(vanishOpt), vanishAfter))
        return Usage(QStringLiteral("bad --vanish-after"));
    uint64_t silentAfter = 0, lateAfter = 0, lateMs = 0, garbleAfter = 0;
    for (const auto& [opt, out] : {std::pair{&silentAfterOpt, &silentAfter}, std::pair{&lateAfterOpt, &lateAfter},
                                   std::pair{&lateMsOpt, &lateMs}, std::pair{&garbleAfterOpt, &garbleAfter}}) {
        if ((parser.isSet(*opt) || !opt->defaultValues().isEmpty()) && !ParseNumber(parser.value(*opt), *out))
            return Usage(QStringLiteral("bad --") + opt->names().first());
    }

    SimFlash flash;
    if (parser.isSet(flashInOpt)) {
        QFile f(parser.value(flashInOpt));
        if (!f.open(QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read --flash-in ") + f.fileName());
        const QByteArray content = f.readAll();
        if (size_t(content.size()) != flash.bytes.size())
            return Usage(
                QStringLiteral("--flash-in must be %1 bytes, not %2").arg(flash.bytes.size()).arg(content.size()));
        std::copy(content.begin(), content.end(), flash.bytes.begin());
    } else if (!rw.bootAtPowerOn) {
        flash.FillOldFirmware(rw.romVersion);
    }

    PtyLine line{uint32_t(baud)};
    std::string error;
    if (!line.Open(error)) {
        std::fprintf(stderr, "zk4sim: %s\n", error.c_str());
        return 1;
    }
    SimBootRx bootProgram(line, flash, boot);
    SimReaderWriter readerWriter(line, rw, &flash, &bootProgram);
    readerWriter.silentAll = parser.isSet(silentOpt);
    if (parser.isSet(refuseProgramModeOpt)) readerWriter.SetFault(SimRwCommand::ProgramMode, {SimRwFaultKind::Refuse});
    line.SilentAfter(size_t(silentAfter));
    line.LateAfter(size_t(lateAfter), uint32_t(lateMs));
    line.GarbleAfter(size_t(garbleAfter));
    line.AttachDevice(&readerWriter);
    line.SetLineRate(parser.isSet(lineRateOpt));

    const QString flashOut = parser.value(flashOutOpt);
    auto writeFlash = [&] {
        if (flashOut.isEmpty()) return;
        QFile f(flashOut);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(flash.bytes.data()), qint64(flash.bytes.size()));
    };
    auto firmwareReset = bootProgram.onReset;
    bootProgram.onReset = [&, firmwareReset] {
        writeFlash();
        if (firmwareReset) firmwareReset();
    };
    if (vanishAfter > 0)
        line.onHostBytes = [&](size_t total) {
            if (total >= vanishAfter) {
                line.Vanish();
                std::fprintf(stderr, "zk4sim: the reader/writer vanished after %zu bytes\n", total);
            }
        };

    std::printf("%s\n", line.SlavePath().c_str());
    std::fflush(stdout);

    // Stop on SIGINT/SIGTERM or when standard input closes.
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
        if (r <= 0) QCoreApplication::quit();
    });
    const int rc = app.exec();
    writeFlash();
    return rc;
}
