// zk4sim's line faults, heard from its terminal as a tool hears them: the
// ROM version query (its bytes written down by hand) before and after the
// byte count that starts the fault, program mode refused whatever the guard
// code, and a USB adapter's latency timer holding every reply.
#include "SimTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

#include <gtest/gtest.h>

namespace {
const QByteArray kRomVersionQuery = QByteArray::fromHex("02004F02900003E60D"); // 9 bytes
constexpr int kRomVersionReply = 17;

struct Answer {
    QByteArray bytes;
    qint64 ms = 0;
};

class SimLine {
  public:
    explicit SimLine(const QStringList& args) : sim_(QStringLiteral(ZK4_SIM_PATH), args) {
        if (sim_.Path().isEmpty()) return;
        port_.setPortName(sim_.Path());
        port_.setBaudRate(19200);
        open_ = port_.open(QIODevice::ReadWrite);
    }
    ~SimLine() { port_.close(); }
    bool Open() const { return open_; }

    // Writes a frame and collects its answer until `count` bytes came or
    // `waitMs` passed.
    Answer Ask(const QByteArray& frame, int count, int waitMs) {
        port_.readAll();
        port_.write(frame);
        port_.flush();
        Answer a;
        QElapsedTimer t;
        t.start();
        while (a.bytes.size() < count && t.elapsed() < waitMs) {
            port_.waitForReadyRead(20);
            a.bytes += port_.readAll();
        }
        a.ms = t.elapsed();
        return a;
    }

  private:
    SimTerminal sim_;
    QSerialPort port_;
    bool open_ = false;
};

struct Zk4simFaults : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "zk4sim_faults_tests";
        static char* argv[] = {arg0, nullptr};
        static QCoreApplication app(argc, argv);
    }
};
} // namespace

TEST_F(Zk4simFaults, LineFaultsStartOnceTheBytesHaveBeenHeard) {
    // The first query (9 bytes) is heard before the fault starts at 10; the
    // second after.
    const struct {
        const char* name;
        QStringList args;
        std::function<void(const Answer& first, const Answer& second)> check;
    } rows[] = {
        {"silent",
         {"--silent-after", "10"},
         [](const Answer& first, const Answer& second) {
             EXPECT_EQ(first.bytes.size(), kRomVersionReply);
             EXPECT_TRUE(second.bytes.isEmpty()) << "the device stopped answering";
         }},
        {"late",
         {"--late-after", "10", "--late-ms", "1200"},
         [](const Answer& first, const Answer& second) {
             EXPECT_LT(first.ms, 1000);
             EXPECT_EQ(second.bytes, first.bytes) << "the same answer, only late";
             EXPECT_GE(second.ms, 1150);
         }},
        {"garbled",
         {"--garble-after", "10"},
         [](const Answer& first, const Answer& second) {
             ASSERT_EQ(second.bytes.size(), first.bytes.size());
             int changed = 0;
             for (qsizetype i = 0; i < first.bytes.size(); ++i) changed += first.bytes[i] != second.bytes[i];
             EXPECT_EQ(changed, 1);
             EXPECT_NE(second.bytes[2], first.bytes[2]) << "the status byte, so that the sum no longer fits";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SimLine line(row.args);
        ASSERT_TRUE(line.Open());
        const Answer first = line.Ask(kRomVersionQuery, kRomVersionReply, 1000);
        const Answer second = line.Ask(kRomVersionQuery, kRomVersionReply, 2500);
        row.check(first, second);
    }
}

TEST_F(Zk4simFaults, ProgramModeRefusedWhateverTheGuardCode) {
    // The program-mode command with the demo guard code, which zk4sim takes
    // unless told to refuse.
    QByteArray frame = QByteArray::fromHex("02004E0A9B") + QByteArray("123456789") + QByteArray(1, '\x03');
    char sum = 0;
    for (char b : frame) sum = char(sum + b);
    frame += QByteArray(1, sum) + QByteArray(1, '\x0D');
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        SimLine line(refuse ? QStringList{"--refuse-program-mode"} : QStringList{});
        ASSERT_TRUE(line.Open());
        const Answer a = line.Ask(frame, 6, 1500);
        ASSERT_EQ(a.bytes.size(), 6);
        EXPECT_EQ(a.bytes[2], refuse ? '1' : '0');
    }
}

TEST_F(Zk4simFaults, AnAdapterLatencyHoldsEveryReplyThatLong) {
    SimLine plain({});
    SimLine held({"--latency-ms", "200"});
    ASSERT_TRUE(plain.Open());
    ASSERT_TRUE(held.Open());
    const Answer expected = plain.Ask(kRomVersionQuery, kRomVersionReply, 1000);
    ASSERT_EQ(expected.bytes.size(), kRomVersionReply);
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        const Answer a = held.Ask(kRomVersionQuery, kRomVersionReply, 2000);
        EXPECT_EQ(a.bytes, expected.bytes) << "the same reply, in one piece";
        EXPECT_GE(a.ms, 200);
    }
}
