// The dialogs as a window manager sees them. This program runs on a real X
// server (Xvfb) under openbox (tests/app/under-window-manager.sh starts
// both) and reads back what each dialog tells the manager: a fixed size in
// WM_NORMAL_HINTS, no minimise or maximise in _MOTIF_WM_HINTS, the main
// window as its owner, and a place centred on the screen counting the frame
// the manager draws. The offscreen widget tests cannot show any of this:
// there a window has no frame and nobody reads its hints.
#include "AboutBox.h"
#include "ConfErrDlg.h"
#include "ConfigDlg.h"
#include "EnumCom.h"
#include "Guage1Dlg.h"
#include "OpenCom1Dlg.h"
#include "PopformDlg.h"
#include "PortSetDlg.h"
#include "WidgetTestSupport.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
class NoPorts : public IComPortSource {
  public:
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        return std::make_unique<std::vector<COMPPORT_NMAE>>(std::vector<COMPPORT_NMAE>{});
    }
};

// The Motif hints as X11 window managers read them (flags, functions,
// decorations, input mode, status).
constexpr uint32_t MwmHintsFunctions = 1u << 0;
constexpr uint32_t MwmHintsDecorations = 1u << 1;
constexpr uint32_t MwmFuncAll = 1u << 0;
constexpr uint32_t MwmFuncResize = 1u << 1;
constexpr uint32_t MwmFuncMinimize = 1u << 3;
constexpr uint32_t MwmFuncMaximize = 1u << 4;
constexpr uint32_t MwmDecorAll = 1u << 0;
constexpr uint32_t MwmDecorMinimize = 1u << 5;
constexpr uint32_t MwmDecorMaximize = 1u << 6;
// WM_NORMAL_HINTS: flags, then x, y, width, height, then the minimum and
// maximum sizes.
constexpr uint32_t PMinSize = 1u << 4;
constexpr uint32_t PMaxSize = 1u << 5;

xcb_connection_t* Connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
    xcb_connection_t* c = Connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A property of 32-bit items (CARDINAL, ATOM, WINDOW or the hints'
// own types), empty when the window has none.
std::vector<uint32_t> Property(QWidget* w, const char* name) {
    xcb_connection_t* c = Connection();
    const auto window = xcb_window_t(w->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::vector<uint32_t> items;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

bool Has(const std::vector<uint32_t>& atoms, const char* name) {
    const xcb_atom_t atom = Atom(name);
    for (uint32_t a : atoms)
        if (a == atom) return true;
    return false;
}

// The window manager has taken the window: it drew a frame round it and
// told the window what it may do.
bool Managed(QWidget* w) {
    return w->frameGeometry() != w->geometry() && !Property(w, "_NET_WM_ALLOWED_ACTIONS").empty();
}

// Qt asks the window manager what it supports once, when the application
// starts: the manager must be up first, or no frame is ever counted.
bool WindowManagerRunning() {
    static const bool running = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        bool found = false;
        for (int waited = 0; atom && !found && waited < 10000; waited += 50) {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            if (!found) QThread::msleep(50);
        }
        std::free(atom);
        xcb_disconnect(c);
        return found;
    }();
    return running;
}

struct WindowFrames : ::testing::Test {
    WindowFrames() {
        if (!manager || !Connection()) return;
        main.setWindowTitle(QStringLiteral("ZK4"));
        main.resize(520, 360);
        main.show();
        WaitUntil([this] { return Managed(&main); }, 10000);
    }
    bool manager = WindowManagerRunning(); // before the application
    QApplication& app = TestApp();         // before any widget
    NoPorts ports;
    QMainWindow main;
};

// What every dialog of the program must tell the window manager, and where
// it must sit once the manager has framed it.
void ExpectDialogFrame(QWidget* dialog, QWidget* owner) {
    WaitUntil([dialog] { return Managed(dialog); }, 10000);
    ASSERT_TRUE(Managed(dialog)) << "the window manager never framed it";
    QCoreApplication::processEvents();

    const std::vector<uint32_t> size = Property(dialog, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    EXPECT_TRUE((size[0] & PMinSize) && (size[0] & PMaxSize)) << "flags " << size[0];
    EXPECT_EQ(size[5], size[7]) << "minimum and maximum width differ: the frame can be dragged wider";
    EXPECT_EQ(size[6], size[8]) << "minimum and maximum height differ";
    EXPECT_EQ(int(size[5]), dialog->width());
    EXPECT_EQ(int(size[6]), dialog->height());

    const std::vector<uint32_t> motif = Property(dialog, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    ASSERT_TRUE(motif[0] & MwmHintsFunctions);
    EXPECT_EQ(motif[1] & (MwmFuncAll | MwmFuncMinimize | MwmFuncMaximize), 0u) << "functions " << motif[1];
    if (motif[0] & MwmHintsDecorations) {
        EXPECT_EQ(motif[2] & (MwmDecorAll | MwmDecorMinimize | MwmDecorMaximize), 0u) << "decorations " << motif[2];
    }

    const std::vector<uint32_t> ownerOf = Property(dialog, "WM_TRANSIENT_FOR");
    ASSERT_EQ(ownerOf.size(), 1u);
    EXPECT_EQ(ownerOf[0], uint32_t(owner->winId()));

    // What openbox made of it: neither maximise nor a frame that resizes.
    // (openbox still draws its maximise button, which then does nothing, and
    // keeps minimise on every window: it does not take the Motif hint for
    // that one.)
    const std::vector<uint32_t> allowed = Property(dialog, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_FALSE(Has(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(allowed, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_FALSE(Has(allowed, "_NET_WM_ACTION_RESIZE"));
}

// Before its first showing a dialog's frame is taken from the main window's,
// whose resize handle a fixed-size dialog does not get: a few pixels at the
// bottom. A title bar left out of the sum would put it ten or more off.
constexpr int CentreSlack = 3;

void ExpectCentredOnScreen(QWidget* dialog) {
    const QPoint middle = dialog->screen()->availableGeometry().center();
    const QPoint at = dialog->frameGeometry().center();
    EXPECT_LE(std::abs(at.x() - middle.x()), CentreSlack) << "frame centre x " << at.x() << ", screen " << middle.x();
    EXPECT_LE(std::abs(at.y() - middle.y()), CentreSlack)
        << "frame centre y " << at.y() << ", screen " << middle.y() << " (the title bar was left out of the sum)";
}
} // namespace

TEST_F(WindowFrames, EveryDialogHasAFixedSizeNoMaximiseAndSitsCentredWithItsFrame) {
    if (!manager || !Connection())
        GTEST_SKIP() << "no X server with a window manager (run through under-window-manager.sh)";
    ASSERT_TRUE(Managed(&main)) << "no window manager framed the main window";

    TOpenCom1Dlg open(ports, {}, &main);
    TOpenPortDialogSetup setup;
    setup.caption = "シリアルポートのオープン";
    setup.entries = {"COM1(USB Serial Port)", "COM3(USB Serial Port)"};
    setup.writeSpeeds = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
    open.Fill(setup);
    TConfigDlg settings(&main);
    TPortSetDlg portSet(ports, {}, &main);
    TAboutBox about(&main);
    TConfErrDlg confErr(&main);
    struct Case {
        QDialog* dialog;
        bool centred;
    };
    // Each as the program opens it: placed first, then shown.
    for (const Case& c :
         {Case{&open, true}, Case{&settings, true}, Case{&portSet, true}, Case{&about, true}, Case{&confErr, false}}) {
        SCOPED_TRACE(c.dialog->metaObject()->className());
        if (c.centred) WindowPlacement::CentreOnScreen(c.dialog);
        c.dialog->show();
        ExpectDialogFrame(c.dialog, &main);
        if (c.centred) ExpectCentredOnScreen(c.dialog);
        c.dialog->hide();
        QCoreApplication::processEvents();
    }

    // The scan window opens itself.
    TGuage1Dlg scan(&main, main.statusBar());
    scan.Open("しばらくお待ちください", "------- Check ZK4 R/W ----------");
    {
        SCOPED_TRACE("scan window");
        ExpectDialogFrame(&scan, &main);
        ExpectCentredOnScreen(&scan);
    }
    scan.Close();
}

// The write-speed box shows and hides with Ctrl+double-click; the window
// manager's frame must follow it back to the dialog's own size.
TEST_F(WindowFrames, TheOpenPortDialogFrameShrinksBackWithTheSpeedBox) {
    if (!manager || !Connection())
        GTEST_SKIP() << "no X server with a window manager (run through under-window-manager.sh)";
    TOpenCom1Dlg open(ports, {}, &main);
    TOpenPortDialogSetup setup;
    setup.entries = {"COM1(USB Serial Port)"};
    setup.writeSpeeds = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
    open.Fill(setup);
    WindowPlacement::CentreOnScreen(&open);
    open.show();
    WaitUntil([&open] { return Managed(&open); }, 10000);
    ASSERT_TRUE(Managed(&open));
    const QSize before = open.frameGeometry().size();

    open.LBComPortDblClick(Qt::ControlModifier);
    WaitUntil([&open, before] { return open.frameGeometry().size() != before; });
    EXPECT_GT(open.frameGeometry().width(), before.width()) << "the speed box did not get room";
    open.LBComPortDblClick(Qt::ControlModifier);
    WaitUntil([&open, before] { return open.frameGeometry().size() == before; });
    EXPECT_EQ(open.frameGeometry().size(), before);
    const std::vector<uint32_t> size = Property(&open, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    EXPECT_EQ(int(size[7]), open.width());
    EXPECT_EQ(int(size[8]), open.height());
}
