// A port that will not open: the message keeps its text and a further line
// names the reason the system gave, for the devices a service site meets.
#include "FlashWrRXCont.h"
#include "PseudoTerminal.h"
#include "QtClock.h"
#include "QtSerialBackend.h"
#include "Recorders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
QCoreApplication& App() {
    static int argc = 1;
    static char arg0[] = "link_open_failure_tests";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// What the person sees when `device` is opened as COM33 (empty: it opened).
std::string MessageFor(const std::string& device) {
    QtClock clock;
    RecordingMessages boxes;
    TFlashWrRXCont c(
        clock,
        std::make_unique<QtSerialBackend>(&clock, [&](const std::string&) { return QString::fromStdString(device); }),
        nullptr, &boxes, TProgSettings{});
    const bool opened = c.OpenPort(33);
    EXPECT_EQ(opened, boxes.shown.empty());
    return boxes.shown.empty() ? std::string() : boxes.shown.back();
}
} // namespace

TEST(OpenFailure, TheReasonFollowsTheMessage) {
    App();
    QTemporaryDir dir;
    const std::string file = QFile::encodeName(dir.filePath(QStringLiteral("not-a-port"))).toStdString();
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A terminal that another program has open (QSerialPort's lock file).
    const PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    const std::string pty = terminal.slave;
    QSerialPort other(QString::fromStdString(pty));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));

    const struct {
        std::string device;
        std::string reason;
    } rows[] = {
        {"/dev/zk4-no-such-adapter", " が見つかりません (No such device)。R/Wの接続とポート名を確認してください。"},
        {"/dev/null", " はシリアルポートではありません (Not a serial device)。"},
        {file, " はシリアルポートではありません (Not a serial device)。"},
        {pty, " は別のプログラムが使用中です (Device busy)。そのプログラムを終了してください。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        EXPECT_EQ(MessageFor(row.device),
                  "COM33がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。"
                  "\n\n" +
                      row.device + row.reason);
    }
    other.close();
    EXPECT_EQ(MessageFor(pty), "") << "free again: it opens";
}
