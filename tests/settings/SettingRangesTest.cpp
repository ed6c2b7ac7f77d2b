// One table of numbers a person can type or give, and what every entry point
// makes of each: the core's reading and storing, the settings dialog's
// logic, the settings dialog itself (where the desktop program is built) and
// the command line (where it is built). They all take the same numbers and
// refuse the same ones, with the range stated. (The settings file holds no
// number.)
#include "ConfigDialogLogic.h"
#include "SettingRanges.h"

#include <gtest/gtest.h>

#include <cmath>

#ifdef ZK4_WITH_DIALOG
#include "ConfigDlg.h"
#include "JapaneseFonts.h"
#include "UpdownNumberEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#endif
#ifdef ZK4_CLI_PATH
#include <QCoreApplication>
#include <QProcess>
#endif

namespace {
using S = TNumberSetting;

struct Row {
    S setting;
    const char* text;
    bool taken;
    double kept; // what the setting holds afterwards when taken
};

// clang-format off
const Row kRows[] = {
    // input clock, MHz with two decimals
    {S::Freq, "13.56", true, 13.56},          {S::Freq, "4", true, 4.0},
    {S::Freq, "3.995", true, 4.0},            {S::Freq, "3.99", false, 0},
    {S::Freq, "20", true, 20.0},              {S::Freq, "20.004", true, 20.0},
    {S::Freq, "20.01", false, 0},             {S::Freq, "12,5", true, 12.5},
    {S::Freq, " 8.4 ", true, 8.4},            {S::Freq, "0", false, 0},
    {S::Freq, "-13.56", false, 0},            {S::Freq, "1e17", false, 0},
    {S::Freq, "99999999999999999999", false, 0}, {S::Freq, "1e400", false, 0},
    {S::Freq, "", false, 0},                  {S::Freq, "abc", false, 0},
    {S::Freq, "nan", false, 0},               {S::Freq, "inf", false, 0},
    {S::Freq, "0x10", false, 0},              {S::Freq, "1e", false, 0},
    {S::Freq, "1e1", false, 0},               {S::Freq, "1.2E1", false, 0},
    // multiplication ratios, whole numbers (a fraction is dropped)
    {S::Teibai1, "1", true, 1},               {S::Teibai1, "8", true, 8},
    {S::Teibai1, "4.9", true, 4},             {S::Teibai1, "0", false, 0},
    {S::Teibai1, "0.5", false, 0},            {S::Teibai1, "9", false, 0},
    {S::Teibai1, "300", false, 0},            {S::Teibai1, "-1", false, 0},
    {S::Teibai2, "2", true, 2},               {S::Teibai2, "8.99", true, 8},
    {S::Teibai2, "16", false, 0},             {S::Teibai2, "1e300", false, 0},
    // boot-mode bit rate, from its list
    {S::BPSspeed, "19200", true, 19200},      {S::BPSspeed, "9600", true, 9600},
    {S::BPSspeed, "38400", true, 38400},      {S::BPSspeed, "115200", true, 115200},
    {S::BPSspeed, "38400.9", true, 38400},    {S::BPSspeed, "57600", false, 0},
    {S::BPSspeed, "19250", false, 0},         {S::BPSspeed, "0", false, 0},
    {S::BPSspeed, "-19200", false, 0},        {S::BPSspeed, "6553600", false, 0},
    {S::BPSspeed, "2147483648", false, 0},    {S::BPSspeed, "99999999999999999999", false, 0},
    // the wait after a reset, ms
    {S::ResWaitTime, "0", true, 0},           {S::ResWaitTime, "1000.7", true, 1000},
    {S::ResWaitTime, "60000", true, 60000},   {S::ResWaitTime, "60000.9", true, 60000},
    {S::ResWaitTime, "60001", false, 0},      {S::ResWaitTime, "-1", false, 0},
    {S::ResWaitTime, "-0.5", false, 0},       {S::ResWaitTime, "3000000000", false, 0},
    {S::ResWaitTime, "1e17", false, 0},       {S::ResWaitTime, "1e3", false, 0},
};
// clang-format on

std::string Trace(const Row& r) { return std::string(NumberRangeOf(r.setting).option) + " '" + r.text + "'"; }

double& FieldOf(TConfigDialogFields& f, S s) {
    switch (s) {
    case S::Freq: return f.freq;
    case S::Teibai1: return f.teibai1;
    case S::Teibai2: return f.teibai2;
    case S::BPSspeed: return f.speed;
    case S::ResWaitTime: return f.resTime;
    }
    return f.freq;
}

// What the setting holds, compared as it is kept (the frequency as a float).
void ExpectKept(const TMainState& state, const Row& r) {
    const double now = NumberSettingOf(r.setting, state);
    if (r.setting == S::Freq)
        EXPECT_EQ(float(now), float(r.kept)) << Trace(r);
    else
        EXPECT_EQ(now, r.kept) << Trace(r);
}

#ifdef ZK4_WITH_DIALOG
QApplication& App() {
    static int argc = 1;
    static char name[] = "settings_range_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setFont(JapaneseFonts::Ui());
        return a;
    }();
    return *app;
}

TUpdownNumberEdit* EditOf(TConfigDlg& d, S s) {
    switch (s) {
    case S::Freq: return d.EdFreq;
    case S::Teibai1: return d.EdTeibai1;
    case S::Teibai2: return d.EdTeibai2;
    case S::BPSspeed: return d.EdSpeed;
    case S::ResWaitTime: return d.EdResTime;
    }
    return nullptr;
}
#endif
} // namespace

TEST(SettingRanges, EveryEntryPointTakesAndRefusesTheSameNumbers) {
#ifdef ZK4_WITH_DIALOG
    App();
#elif defined(ZK4_CLI_PATH)
    static int argc = 1;
    static char name[] = "settings_range_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
#endif
    for (const Row& r : kRows) {
        SCOPED_TRACE(Trace(r));
        const std::string refusal = "範囲外です" + NumberRangeTextJa(r.setting);

        // The core: read as every entry point reads a number, then stored.
        double number = 0;
        const bool isNumber = ReadNumberText(r.text, number);
        TMainState state;
        EXPECT_EQ(isNumber && StoreNumberSetting(r.setting, number, state), r.taken);
        if (r.taken) {
            ExpectKept(state, r);
        } else {
            ExpectKept(state, {r.setting, r.text, true, NumberSettingOf(r.setting, TMainState{})});
        }

        // The settings dialog's logic: the message next to the field, and
        // what OK takes over.
        if (isNumber) {
            EXPECT_EQ(ConfigNumberProblem(r.setting, number), r.taken ? "" : refusal);
            TMainState taken;
            TConfigDialogFields fields = ConfigDialogFieldsOf(taken);
            FieldOf(fields, r.setting) = number;
            TakeConfigDialogFields(fields, taken);
            if (r.taken) ExpectKept(taken, r);
        }

#ifdef ZK4_WITH_DIALOG
        // The dialog itself, typed into as a person types. The field takes
        // only what could become a number, so a text like "abc" never gets
        // there.
        if (isNumber) {
            TConfigDlg d(nullptr);
            d.Fill(ConfigDialogFieldsOf(TMainState{}));
            d.show();
            TUpdownNumberEdit* edit = EditOf(d, r.setting);
            QLineEdit* line = edit->findChild<QLineEdit*>();
            edit->setFocus();
            line->selectAll();
            QTest::keyClicks(line, QString::fromLatin1(r.text));
            emit edit->editingFinished(); // the field left, as a click on OK leaves it
            d.accept();
            EXPECT_EQ(d.result() == QDialog::Accepted, r.taken);
            // A refused number is named in the row under the fields, after
            // its field's caption.
            EXPECT_EQ(d.FieldOfNote() == edit, !r.taken);
            if (r.taken) {
                TMainState shown;
                TakeConfigDialogFields(d.Fields(), shown);
                ExpectKept(shown, r);
            } else {
                EXPECT_TRUE(d.NumberNote->text().endsWith(QStringLiteral("：") + QString::fromStdString(refusal)))
                    << d.NumberNote->text().toStdString();
                // Left as typed: a number out of range is never written out
                // again as another one.
                EXPECT_EQ(line->text().trimmed().toStdString(), std::string(r.text));
            }
        }
#endif

#ifdef ZK4_CLI_PATH
        // The command line: a value out of range ends the run before it
        // begins (64), naming the option and its range.
        QProcess p;
        p.start(
            QStringLiteral(ZK4_CLI_PATH),
            {QStringLiteral("--%1=%2").arg(QLatin1String(NumberRangeOf(r.setting).option), QString::fromLatin1(r.text)),
             QStringLiteral("--image-info")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), r.taken ? 0 : 64) << err;
        if (!r.taken) {
            EXPECT_EQ(err.rfind("zk4update-cli: " + NumberOptionRefusal(r.setting) + "\n", 0), 0u) << err;
        }
#endif
    }
}

TEST(SettingRanges, TheRangesAsThePersonReadsThem) {
    const struct {
        S setting;
        const char* dialog;
        const char* option;
    } rows[] = {
        {S::Freq, "（4.00～20.00MHz）", "--freq must be a number from 4.00 to 20.00 (input clock in MHz)"},
        {S::Teibai1, "（1～8）", "--teibai1 must be a number from 1 to 8 (multiplication ratio 1)"},
        {S::Teibai2, "（1～8）", "--teibai2 must be a number from 1 to 8 (multiplication ratio 2)"},
        {S::BPSspeed, "（9600/19200/38400/115200bps）",
         "--bps must be 9600, 19200, 38400 or 115200 (boot-mode bit rate in bit/s)"},
        {S::ResWaitTime, "（0～60000ms）", "--res-wait must be a number from 0 to 60000 (milliseconds)"},
    };
    ASSERT_EQ(NumberRanges().size(), std::size(rows)) << "every number in the table";
    for (const auto& r : rows) {
        EXPECT_EQ(NumberRangeTextJa(r.setting), r.dialog);
        EXPECT_EQ(NumberOptionRefusal(r.setting), r.option);
    }
    // The defaults lie in their ranges.
    for (const TNumberRange& r : NumberRanges())
        EXPECT_TRUE(NumberInRange(r.setting, NumberSettingOf(r.setting, TMainState{}))) << r.option;
}
