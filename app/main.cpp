// zk4update: the desktop firmware update tool for the ZK4 RFID reader/writer.
#include "AppOptions.h"
#include "JapaneseFonts.h"
#include "AppPorts.h"
#include "QtTranslations.h"
#include "RXProgAppForm.h"
#include "StopSignals.h"
#include "TestPilot.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int ExitUsage = 64;     // EX_USAGE
constexpr int ExitNoDisplay = 69; // EX_UNAVAILABLE

// SIGTERM (a logout, a shutdown) and Ctrl+C in the terminal that started the
// program, as the signal handlers deliver them.
TStopRequests g_stopRequests;

QStringList Arguments(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Without a display Qt would abort. The test pilot runs on the offscreen
// platform instead; a person gets a message.
bool DisplayAvailable() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (TestPilot::Wanted()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    return false;
#endif
}

// Qt names the program by the arguments of a QCoreApplication, which does
// not exist yet while the options are read; the help names it itself.
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text.replace(QStringLiteral("Usage: <executable_name>"), QStringLiteral("Usage: zk4update"));
    return text;
}
} // namespace

int main(int argc, char* argv[]) {
    // Before anything else: no signal of an ordinary day ends the program
    // where it stands (a hang-up and a closed pipe are ignored).
    InstallStopSignals(g_stopRequests);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Firmware update tool for the ZK4 RFID reader/writer (M515V7)."));
    // Qt's own help option would add --help-all, whose Qt options a parser
    // read before the QApplication exists cannot list.
#ifdef Q_OS_WIN
    const QCommandLineOption helpOption({QStringLiteral("?"), QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
#else
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
#endif
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption maintenanceOption(
        QStringLiteral("maintenance"), QStringLiteral("Show the maintenance menus (boot-mode commands and "
                                                      "settings)."));
    const QCommandLineOption portMapOption(
        QStringLiteral("port-map"),
        QStringLiteral(
            "Name serial devices as COM ports, e.g. COM1=/dev/pts/3,COM2=/dev/ttyUSB1 (default: the "
            "environment variable ZK4_PORT_MAP)."),
        QStringLiteral("map"));
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral(
            "Deployment settings file (default: ZK4_CONFIG, then zk4update.ini beside the program)."),
        QStringLiteral("file"));
    parser.addOption(maintenanceOption);
    parser.addOption(portMapOption);
    parser.addOption(configOption);
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Append each update's row to this CSV file instead of the update record in the "
                       "application-data folder."),
        QStringLiteral("file"));
    parser.addOption(recordOption);

    const QStringList args = Arguments(argc, argv);
    if (!parser.parse(args)) {
        std::fprintf(stderr, "zk4update: %s\n\n%s", qUtf8Printable(parser.errorText()),
                     qUtf8Printable(HelpText(parser)));
        return ExitUsage;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(qUtf8Printable(HelpText(parser)), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("zk4update %s\n", ZK4_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "zk4update: unexpected argument: %s\n",
                     qUtf8Printable(parser.positionalArguments().first()));
        return ExitUsage;
    }

    TAppOptions options;
    options.maintenance = parser.isSet(maintenanceOption);
    options.configPath = parser.value(configOption);
    options.recordPath = parser.value(recordOption);
    if (parser.isSet(recordOption) && options.recordPath.isEmpty()) {
        std::fprintf(stderr, "zk4update: --record needs a file name\n");
        return ExitUsage;
    }
    QString mapError;
    if (!AppPorts::ReadMap(parser.value(portMapOption), options.portMap, mapError)) {
        std::fprintf(stderr, "zk4update: %s\n", qUtf8Printable(mapError));
        return ExitUsage;
    }

    if (!DisplayAvailable()) {
        std::fprintf(stderr, "zk4update: no display: set DISPLAY (or WAYLAND_DISPLAY) to run the window, or "
                             "QT_QPA_PLATFORM to choose a Qt platform\n");
        return ExitNoDisplay;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zk4update"));
    QApplication::setApplicationVersion(QStringLiteral(ZK4_VERSION));
    QApplication::setFont(JapaneseFonts::Ui());
    QtTranslations::Install(app);

    TRXProgAppForm window(options);
    if (TestPilot::Wanted()) new TestPilot(window);
    window.show();
    // A request to stop closes the window as its close box does: mid-update
    // the program ends once the update has ended.
    QTimer stopWatch;
    uint32_t stopsSeen = 0;
    QObject::connect(&stopWatch, &QTimer::timeout, &window, [&window, &stopsSeen] {
        const uint32_t count = g_stopRequests.Count();
        if (count == stopsSeen) return;
        stopsSeen = count;
        window.close();
    });
    stopWatch.start(100);
    return app.exec();
}
