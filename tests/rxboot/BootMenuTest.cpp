// The boot-mode command menu: decoding of sample replies, and the handlers
// against the simulated boot program and a silent device.
#include "BootBench.h"
#include "BootMenu.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

// Returns a copy with a final byte that makes the whole frame add up to 0 modulo 256. For 5F 02 3F
// 00 the sum is 0xA0, so 0x60 is appended. The outer modulo covers a sum that is already 0, where
// 256 - 0 has to become 0.
Bytes WithSum(Bytes b) {
    unsigned s = 0;
    for (uint8_t x : b)
        s += x;
    b.push_back(uint8_t((256 - s % 256) % 256));
    return b;
}

// Calls a decoder with the raw pointer and the length of the whole reply, SUM byte included, so
// the decoders must not take that last byte for data.
Lines Decode(Lines (*fn)(const uint8_t*, int), const Bytes& reply) {
    return fn(reply.data(), int(reply.size()));
}

// The window holds on to objects owned elsewhere in the fixture. It is declared after state, so it
// is destroyed first, and the BootBench base with c, pane and boxes goes last.
struct Menu : ::testing::Test, BootBench {
    TMainState state;
    std::unique_ptr<TMainWindowCore> w;

    // Needs c, so the tests call it after StartBoot or StartScript. The flag is put both into the
    // loose settings the window is built from and into the container itself, so the two agree
    // whatever the constructor does with it.
    void Window(bool debug) {
        state.Loose.fDispDebugInfo = debug;
        w = std::make_unique<TMainWindowCore>(state, *c, &pane, &boxes);
        c->fDispDebugInfo = debug;
    }
};
} // namespace

TEST(MenuDecoding, Status) {
    // The third byte is the status and the fourth the error; each is looked up on its own.
    EXPECT_EQ(Decode(BootDecodeStatus, WithSum({0x5F, 0x02, 0x3F, 0x00})),
              (Lines{"ステータス: 書き込み消去ホストコマンド待ち", "エラー: エラーなし"}));
    // Codes without a text become question marks instead of dropping the line, so the result keeps
    // its two lines.
    EXPECT_EQ(Decode(BootDecodeStatus, WithSum({0x5F, 0x02, 0x77, 0x61})),
              (Lines{"ステータス: ????", "エラー: ????"}));
    EXPECT_EQ(Decode(BootDecodeStatus, WithSum({0x5F, 0x02, 0x11, 0x52})),
              (Lines{"ステータス: デバイス選択待ち", "エラー: 未消去エラー"}));
}

TEST(MenuDecoding, LockBitAndDataArea) {
    EXPECT_EQ(BootDecodeLockBit(0x40), (Lines{"ステータス: 64", "アンロック状態"}));
    EXPECT_EQ(BootDecodeLockBit(0x00), (Lines{"ステータス: 0", "ロック状態"}));
    // 0xC1 has bit 6 set together with others, so comparing the whole byte with 0x40 would give
    // the wrong answer here.
    EXPECT_EQ(BootDecodeLockBit(0xC1), (Lines{"ステータス: 193", "アンロック状態"}));
    // The values run against intuition: 0x21 means that a data area exists and 0x22 that there is
    // none.
    EXPECT_EQ(Decode(BootDecodeDataAreaAvailability, WithSum({0x3A, 0x01, 0x22})), (Lines{"データ領域なし"}));
    EXPECT_EQ(Decode(BootDecodeDataAreaAvailability, WithSum({0x3A, 0x01, 0x21})), (Lines{"データ領域あり"}));
    // The size byte 9 is one count byte plus two big-endian addresses of four bytes each.
    // 0x00100000 to 0x00101FFF is 8 KB, the end address being inclusive.
    EXPECT_EQ(
        Decode(BootDecodeDataArea,
               WithSum({0x3B, 0x09, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x1F, 0xFF})),
        (Lines{"領域数: 1", "データ領域先頭アドレス: 0x00100000", "データ領域最終アドレス: 0x00101FFF"}));
}

TEST(MenuDecoding, SupportedDevicesShowOnlyTheRecordsTheReplyHolds) {
    // Two devices announced, one record present.
    const Bytes oneOfTwo = WithSum({0x30, 0x0B, 0x02, 0x09, '8', 'a', '0', '2', 'R', 'X', '2', '3', '1'});
    // The announced count is printed as received, while the records are limited by the bytes that
    // arrived. The length 9 covers the four-character device code and the five characters of the
    // name.
    EXPECT_EQ(Decode(BootDecodeSupportedDevices, oneOfTwo),
              (Lines{"デバイス数: 2", "文字数: 9", "デバイスコード: 8a02", "品名: RX231"}));
    // Two records, the second with a four-character code only.
    const Bytes two = WithSum(
        {0x30, 0x10, 0x02, 0x09, '8', 'a', '0', '2', 'R', 'X', '2', '3', '1', 0x04, '7', '5', '0', '5'});
    // The size 0x10 is the count byte, 1 + 9 bytes for the first record and 1 + 4 for the second.
    // With nothing left after the code, the name line is still written, with an empty name.
    EXPECT_EQ(Decode(BootDecodeSupportedDevices, two),
              (Lines{"デバイス数: 2", "文字数: 9", "デバイスコード: 8a02", "品名: RX231", "文字数: 4",
                     "デバイスコード: 7505", "品名: "}));
    // A record whose name runs past the reply is not shown at all.
    const Bytes cut = WithSum({0x30, 0x07, 0x01, 0x0C, '8', 'a', '0', '2', 'R', 'X'});
    // The record claims 12 characters but 6 follow, so the count line stands alone.
    EXPECT_EQ(Decode(BootDecodeSupportedDevices, cut), (Lines{"デバイス数: 1"}));
    // A reply without data has not even a count to show, so the result is empty. The SUM is
    // written out: 0x30 + 0xD0 = 0x100.
    EXPECT_EQ(Decode(BootDecodeSupportedDevices, Bytes{0x30, 0x00, 0xD0}), Lines{});
    // Bytes above 0x7F are shown as the characters of the same code.
    const Bytes latin = WithSum({0x30, 0x07, 0x01, 0x05, '8', 'a', '0', '2', 0xE9});
    // The byte 0xE9 is U+00E9, which takes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(Decode(BootDecodeSupportedDevices, latin).back(), "品名: \xC3\xA9");
}

TEST(MenuDecoding, RatiosFrequenciesAndAreas) {
    // The data is nested: two clocks, then for each clock a number of ratios followed by the
    // ratios. The first clock has two (1 and 2), the second has one (8).
    EXPECT_EQ(
        Decode(BootDecodeRatios, WithSum({0x32, 0x06, 0x02, 0x02, 0x01, 0x02, 0x01, 0x08})),
        (Lines{"クロック数: 2", "逓倍比種類: 2", "逓倍比: 1", "逓倍比: 2", "逓倍比種類: 1", "逓倍比: 8"}));
    // Frequencies are 16-bit big-endian values in hundredths of a MHz: 0x0032 is 50, shown as .50,
    // and 0x2710 is 10000, shown as 100.00. There is no zero before the point.
    EXPECT_EQ(Decode(BootDecodeFrequencies, WithSum({0x33, 0x05, 0x01, 0x00, 0x32, 0x27, 0x10})),
              (Lines{"クロック数: 1", "最小周波数: .50MHz", "最大周波数: 100.00MHz"}));
    EXPECT_EQ(Decode(BootDecodeAreas, WithSum({0x35, 0x11, 0x02, 0xFF, 0xFC, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0x7F, 0xC0, 0x00, 0xFF, 0x7F, 0xFF, 0xFF})),
              (Lines{"領域数: 2", "1--------------------------", "領域先頭アドレス: 0xFFFC0000",
                     "領域最終アドレス: 0xFFFFFFFF", "2--------------------------",
                     "領域先頭アドレス: 0xFF7FC000", "領域最終アドレス: 0xFF7FFFFF"}));
    // A count larger than the reply: only the areas present.
    EXPECT_EQ(
        Decode(BootDecodeAreas, WithSum({0x35, 0x09, 0x03, 0xFF, 0xFC, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}))
            .size(),
        4u);
    // The size is big-endian: 01 00 is 256, not 1.
    EXPECT_EQ(Decode(BootDecodeProgramSize, WithSum({0x37, 0x02, 0x01, 0x00})),
              (Lines{"書き込みサイズ: 256"}));
    EXPECT_EQ(Decode(BootDecodeSum, WithSum({0x5B, 0x04, 0x03, 0xFC, 0x00, 0x00})),
              (Lines{"サムチェック: 0x03FC0000"}));
    // Two data bytes arrive, but the single line expected shows the first of them.
    EXPECT_EQ(Decode(BootDecodeClockModes, WithSum({0x31, 0x02, 0x07, 0x00})), (Lines{"クロックモード: 7"}));
    EXPECT_EQ(Decode(BootDecodeClockModes, Bytes{0x31, 0x00, 0xCF}), Lines{});
    EXPECT_EQ(BootFormatFrequency(800), "8.00");
    EXPECT_EQ(BootFormatFrequency(5), ".05");
    // The largest 16-bit value must not wrap or lose digits.
    EXPECT_EQ(BootFormatFrequency(65535), "655.35");
}

// The script is empty, so no command gets an answer. The check still runs through its whole list
// instead of stopping at the first failure, and the NG lines appear although the debug display is
// off. The texts are compared exactly, trailing spaces included.
TEST_F(Menu, CommandCheckOnASilentDeviceWritesFifteenForcedLines) {
    StartScript(CpuRX231, {});
    Window(false);
    MnCmdCheckClick(*w);
    EXPECT_EQ(
        pane.lines,
        (Lines{"NG: ビットレート合わせ込み", "NG: サポートデバイス問い合わせ ", "NG: デバイス選択",
               "NG: クロックモード問い合わせ ", "NG: クロックモード選択", "NG: 逓倍比問い合わせ",
               "NG: 動作周波数問い合わせ", "NG: 新ビットレート選択", "NG: ユーザブート領域情報問い合わせ",
               "NG: ユーザ領域情報問い合わせ ユーザ領域の個数", "NG: データ領域有無問い合わせ",
               "NG: データ領域情報問い合わせ", "NG: 消去ブロック情報問い合わせ",
               "NG: // 書き込みサイズ問い合わせ", "NG: 書き込み消去ステータス遷移"}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Menu, CommandCheckOnAnRx231) {
    StartBoot(SimBootCpu::RX231);
    Window(false);
    MnCmdCheckClick(*w);
    // The RX231 runs its boot program from its own oscillator: no clock
    // mode to ask for or select, no ratios or operating frequencies to tell.
    // Everything else is accepted.
    EXPECT_EQ(pane.lines, (Lines{"NG: クロックモード問い合わせ ", "NG: クロックモード選択", "NG: 逓倍比問い合わせ",
                                 "NG: 動作周波数問い合わせ"}));
    EXPECT_EQ(boot->StatusCode(), 0x1F); // waiting for its ID code
}

TEST_F(Menu, CommandCheckDetailLines) {
    StartBoot(SimBootCpu::RX630);
    Window(true);
    MnCmdCheckClick(*w);
    // Looks for selected lines instead of comparing the whole pane, because the debug display
    // mixes the OK lines with the decoded details.
    for (const char* line :
         {"OK: ビットレート合わせ込み", "OK: サポートデバイス問い合わせ ", "デバイス数: 1",
          "デバイスコード: 7505", "品名: RX630", "クロックモード: 0", "最大周波数: 100.00MHz",
          "領域先頭アドレス: 0xFF7FC000", "領域先頭アドレス: 0xFFFC0000", "データ領域あり",
          "データ領域最終アドレス: 0x00107FFF", "書き込みサイズ: 256"})
        EXPECT_TRUE(Logged(line)) << line;
    // The menu selects the RX231's device code whatever CPU is set.
    EXPECT_TRUE(Logged("NG: デバイス選択"));
    EXPECT_TRUE(Logged("エラーコード: 21"));
}

TEST_F(Menu, BitRateMatchingAlwaysAt19200) {
    SimBootConfig cfg;
    TProgSettings s;
    s.BaudRate = 38400;
    StartBoot(cfg, CpuRX231, s);
    Window(true);
    // Makes sure the port really starts at the configured 38400; otherwise the 19200 below would
    // prove nothing about the handler.
    ASSERT_EQ(c->CommX1.BaudRate(), TBaudRate::br38400);
    MnBitRateClick(*w);
    EXPECT_EQ(c->CommX1.BaudRate(), TBaudRate::br19200);
    // The simulated device has to have settled on the same rate as the port.
    EXPECT_EQ(wire.DeviceBaud(), 19200u);
    EXPECT_EQ(pane.lines, (Lines{"OK: ビットレート合わせ込み"}));
}

TEST_F(Menu, StatusLockBitsAndProgrammingItems) {
    SimBootConfig cfg;
    // Without ID protection the status transition leads straight to the state that accepts
    // programming commands; no ID code has to be sent in between.
    cfg.idProtection = false;
    StartBoot(cfg, CpuRX231);
    Window(true);
    MnBitRateClick(*w);
    MnDeviceSelectClick(*w);
    MnSelectBitRateClick(*w); // the menu's new bit rate has no RX231 variant: 13.56 MHz, 4 and 2
    // The host confirms the new bit rate with a lone 0x06, so the selection command itself is the
    // frame before it.
    EXPECT_EQ(Sent().back(), (Bytes{0x06}));
    // 05 4C is 1356, the 13.56 MHz in hundredths. The bytes before the SUM add up to 0x15F, hence
    // the final 0xA1.
    EXPECT_EQ(Sent()[Sent().size() - 2], (Bytes{0x3F, 0x07, 0x00, 0xC0, 0x05, 0x4C, 0x02, 0x04, 0x02, 0xA1}));
    MnBootProgInfoClick(*w);
    EXPECT_EQ(pane.lines.back(), "エラー: エラーなし");
    MnEraseStatusSetClick(*w);
    // Drops the lines of the setup, so the list below starts with the first lock bit read.
    ClearLog();

    MnReadLockBitStatusClick(*w);
    MnProgLockBitClick(*w);
    MnReadLockBitStatusClick(*w);
    MnUserAreaBlankCheckClick(*w);
    // Both sums are taken while the flash is blank: 0x40000 bytes of 0xFF give 0x03FC0000, and the
    // 8 KB data area gives 0x001FE000. They have to stay ahead of the 256-byte write.
    MnUserAreaSumCheckClick(*w);
    MnDataSumCheckClick(*w);
    MnSelUSerAreaClick(*w);
    MnWrite256BytesClick(*w);
    MnMemReadClick(*w); // 0xFFFA0000 lies below this 256 KB device
    // Asked right after the failed read, so that the reply still carries the address error. The
    // query after the block erase picks up the command error in the same way.
    MnBootProgInfoClick(*w);
    MnSelEraseClick(*w);
    MnBlockEraseClick(*w); // an RX231 erases by address
    MnBootProgInfoClick(*w);
    EXPECT_EQ(pane.lines, (Lines{"OK: リードロックビットステータス",
                                 "ステータス: 64",
                                 "アンロック状態",
                                 "OK: ロックビットプログラム",
                                 "OK: リードロックビットステータス",
                                 "ステータス: 0",
                                 "ロック状態",
                                 "OK: ユーザ領域ブランクチェック",
                                 "OK: ユーザ領域サムチェック",
                                 "サムチェック: 0x03FC0000",
                                 "OK: データ領域チェックサム",
                                 "サムチェック: 0x001FE000",
                                 "OK: ユーザ領域書き込み選択",
                                 "OK: 256バイト書き込み",
                                 "NG: メモリリード",
                                 "OK: ブートプログラムステータス問い合わせ",
                                 "ステータス: 書き込み消去ホストコマンド待ち",
                                 "エラー: アドレスエラー",
                                 "OK: 消去選択",
                                 "エラーコード: 80",
                                 "NG: ブロック消去",
                                 "OK: ブートプログラムステータス問い合わせ",
                                 "ステータス: 消去ブロック指定待ち",
                                 "エラー: コマンドエラー"}));
    // The memory read goes out with the alternate first byte (fCpuProg is set).
    bool alternateRead = false;
    // Other commands follow the read, so the whole traffic is searched. The size 9 is the area
    // byte, a four-byte address and a four-byte length of 0x100.
    for (const auto& f : Sent())
        alternateRead |= f == Bytes{0xFF, 0x09, 0x01, 0xFF, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFD};
    EXPECT_TRUE(alternateRead);
}

TEST_F(Menu, IdCheckItemSendsSixteenFFBytes) {
    StartBoot(SimBootCpu::RX231);
    Window(false);
    // The trace flag alone adds no TX line while the debug display is off, which the single
    // expected pane line confirms.
    c->fDispTxInfo = true;
    MnBitRateClick(*w);
    MnDeviceSelectClick(*w);
    MnSelectBitRateClick(*w);
    MnEraseStatusSetClick(*w);
    MnRX210_IDCheckClick(*w);
    Bytes expected = {0x60, 0x10};
    // Growing from 2 to 18 bytes keeps the header and fills in the sixteen 0xFF. The sum is 0x70 +
    // 0xFF0 = 0x1060, so the SUM is 0xA0.
    expected.resize(18, 0xFF);
    expected.push_back(0xA0);
    EXPECT_EQ(Sent().back(), expected);
    EXPECT_EQ(pane.lines, (Lines{"NG: ID コードチェック"}));
}
