// zk4update-cli: the update tool in a terminal.
#include "CliSession.h"
#include "ImageInfoCommand.h"
#include "TerminalLogPane.h"
#include "TerminalMessages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int ExitUsage = 64; // EX_USAGE

int UsageError(const QCommandLineParser& parser, const QString& message) {
    std::fprintf(stderr, "zk4update-cli: %s\n\n%s", qUtf8Printable(message), qUtf8Printable(parser.helpText()));
    return ExitUsage;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zk4update-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZK4_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Firmware update tool for the ZK4 RFID reader/writer (M515V7), command-line edition."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption imageInfoOption(
        QStringLiteral("image-info"),
        QStringLiteral("Load the firmware image and print its start address, end address and CRC."));
    const QCommandLineOption imageOption(
        QStringLiteral("image"),
        QStringLiteral("Load FILE (.MOT S-records or .HEX Intel HEX) instead of the built-in image, as a file "
                       "dropped on the main window."),
        QStringLiteral("FILE"));
    const QCommandLineOption debugOption(QStringLiteral("debug"),
                                         QStringLiteral("Show the debug lines of the log (fDispDebugInfo)."));
    parser.addOption(imageInfoOption);
    parser.addOption(imageOption);
    parser.addOption(debugOption);

    if (!parser.parse(QCoreApplication::arguments())) return UsageError(parser, parser.errorText());
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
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
    if (!parser.isSet(imageInfoOption)) return UsageError(parser, QStringLiteral("no command given (try --image-info)"));

    std::string imagePath;
    if (parser.isSet(imageOption)) {
        const QString file = parser.value(imageOption);
        if (file.isEmpty()) return UsageError(parser, QStringLiteral("--image needs a file name"));
        // A drop hands over a full path; a relative name is taken from the current folder.
        imagePath = QFileInfo(file).absoluteFilePath().toStdString();
    }

    TerminalLogPane pane;
    TerminalMessages boxes;
    CliSession::Options options;
    options.debug = parser.isSet(debugOption);
    CliSession session(options, pane, boxes);
    return ImageInfoCommand(imagePath).Run(session);
}
