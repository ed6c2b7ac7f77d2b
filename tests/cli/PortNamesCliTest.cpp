// zk4update-cli with ports named by their adapters, in real time: a name
// that matches no port fails with the list (exit 2; with --json a result
// object naming the port as given), in a single run and in a batch; a
// malformed or repeated name is a usage error; --list-ports prints each
// port's details under its entry. The listing and matching of real adapters
// are in tests/ports (a made-up sysfs tree, a Windows device list): this
// machine has none.
#include "CliRunSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace clitest;

struct PortNamesCli : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    // A folder laid out as udev's links are (…/serial/by-id/NAME -> target).
    QString Link(const QString& name, const QString& target) const {
        QDir(dir.path()).mkpath(QStringLiteral("serial/by-id"));
        const QString link = dir.filePath(QStringLiteral("serial/by-id/") + name);
        QFile::link(target, link);
        return link;
    }
};

QString Joined(const CliRun& r) { return r.lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + r.errors; }
} // namespace

TEST_F(PortNamesCli, ANameThatMatchesNoPortFailsWithTheList) {
    const QString gone = Link(QStringLiteral("usb-FTDI_FT232R_USB_UART_GONE0001-if00-port0"),
                              dir.filePath(QStringLiteral("no-such-device")));
    for (const QString& name : {QStringLiteral("usb-serial=ZK4-NO-SUCH-ADAPTER"), gone}) {
        SCOPED_TRACE(name.toStdString());
        const CliRun r = RunCli(
            {QStringLiteral("--port"), name, QStringLiteral("--port-map"), QStringLiteral("COM200=/dev/zk4-mapped")});
        EXPECT_EQ(r.exitCode, 2) << Joined(r).toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("no port is ") + name)) << r.errors.toStdString();
        // The list: the mapped port at least, with its device.
        EXPECT_TRUE(
            r.errors.contains(QStringLiteral("the ports are:\nCOM200(/dev/zk4-mapped)\n  device: /dev/zk4-mapped\n")) ||
            r.errors.contains(QStringLiteral("\nCOM200(/dev/zk4-mapped)\n  device: /dev/zk4-mapped\n")))
            << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("オープン出来ません"))) << "no port was opened";
    }

    const CliRun json =
        RunCli({QStringLiteral("--port"), QStringLiteral("usb-serial=zk4-No-Such"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 2);
    QStringList objects = json.lines;
    objects.removeAll(QString());
    ASSERT_FALSE(objects.isEmpty());
    const QJsonObject result = QJsonDocument::fromJson(objects.back().toUtf8()).object();
    EXPECT_EQ(result.value(QStringLiteral("event")).toString(), QStringLiteral("result"));
    EXPECT_EQ(result.value(QStringLiteral("reason")).toString(), QStringLiteral("not_found"));
    EXPECT_EQ(result.value(QStringLiteral("port")).toString(), QStringLiteral("usb-serial=zk4-No-Such"))
        << "named as given, letter case and all";

    // Several ports: each absent adapter is its worker's "not found".
    const CliRun batch =
        RunCli({QStringLiteral("--ports"), QStringLiteral("usb-serial=ZK4-NONE-1,usb-serial=ZK4-NONE-2")});
    EXPECT_EQ(batch.exitCode, 2) << Joined(batch).toStdString();
    for (const char* port : {"usb-serial=ZK4-NONE-1", "usb-serial=ZK4-NONE-2"})
        EXPECT_TRUE(
            Joined(batch).contains(QStringLiteral("[%1] zk4update-cli: no port is %1").arg(QString::fromLatin1(port))))
            << Joined(batch).toStdString();
}

TEST_F(PortNamesCli, MalformedAndRepeatedNamesAreUsageErrors) {
    const struct {
        QStringList args;
        const char* says;
    } rows[] = {
        {{QStringLiteral("--port"), QStringLiteral("usb-serial=")}, "needs the adapter's serial number"},
        {{QStringLiteral("--ports"), QStringLiteral("usb-serial=ZK4-NONE-1,usb-serial=ZK4-NONE-1")}, "is named twice"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        const CliRun r = RunCli(row.args);
        EXPECT_EQ(r.exitCode, 64) << Joined(r).toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromLatin1(row.says))) << r.errors.toStdString();
    }
}

TEST_F(PortNamesCli, ListPortsShowsEachPortsDevice) {
    const CliRun r = RunCli(
        {QStringLiteral("--list-ports"), QStringLiteral("--port-map"), QStringLiteral("COM200=/dev/zk4-mapped")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const qsizetype at = r.lines.indexOf(QStringLiteral("COM200(/dev/zk4-mapped)"));
    ASSERT_GE(at, 0) << r.lines.join('\n').toStdString();
    ASSERT_LT(at + 1, r.lines.size());
    EXPECT_EQ(r.lines[at + 1], QStringLiteral("  device: /dev/zk4-mapped"));
    // Every line is an entry or one of its indented details.
    for (const QString& line : r.lines) {
        if (line.isEmpty()) continue;
        EXPECT_TRUE(line.startsWith(QStringLiteral("COM")) || line.startsWith(QStringLiteral("  ")))
            << line.toStdString();
    }
}
