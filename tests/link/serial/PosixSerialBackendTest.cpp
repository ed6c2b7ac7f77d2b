// What the termios backend adds on POSIX beyond the shared table: one
// program at a time on a port (the kernel's exclusive flag and flock), and
// the reason for a port the user may not open.
#include "EffectiveUser.h"
#include "FlashWrRXCont.h"
#include "OsClock.h"
#include "PosixSerialBackend.h"
#include "PtyDevice.h"
#include "Recorders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;

// How an ordinary user's program fares opening `path`: 0, or its errno.
int OrdinaryOpen(const std::string& path) {
    std::unique_ptr<EffectiveUser> user;
    if (geteuid() == 0) {
        user = std::make_unique<EffectiveUser>(kNobody);
        if (!user->ok()) return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}
} // namespace

TEST(PosixSerialBackend, OneProgramHasThePortAtATime) {
    PtyDevice device;
    ASSERT_TRUE(device.Ok());
    ASSERT_EQ(chmod(device.SlavePath().c_str(), 0666), 0);
    const auto resolve = [&](const std::string&) { return device.SlavePath(); };
    OsClock clock;
    PosixSerialBackend first(&clock, resolve), second(nullptr, resolve);
    std::string error;
    ASSERT_TRUE(first.Open("COM9", TLineSettings{19200}, error)) << error;
    EXPECT_EQ(clock.AttachedInput(), &first);

    // Another run of the backend (or any program that asks flock, root's too).
    EXPECT_FALSE(second.Open("COM9", TLineSettings{19200}, error));
    EXPECT_EQ(second.OpenFailureReason(),
              device.SlavePath() + " は別のプログラムが使用中です (Device busy)。そのプログラムを終了してください。");
    // Any ordinary user's program, whatever it asks: the kernel refuses it.
    EXPECT_EQ(OrdinaryOpen(device.SlavePath()), EBUSY);

    // Closed, the port is free again for everyone, though the device side
    // still holds the terminal open (as zk4sim does between the tool's opens).
    first.Close();
    EXPECT_EQ(clock.AttachedInput(), nullptr);
    EXPECT_EQ(OrdinaryOpen(device.SlavePath()), 0);
    EXPECT_TRUE(second.Open("COM9", TLineSettings{19200}, error)) << error;
}

TEST(PosixSerialBackend, APortTheUserMayNotOpenNamesTheGroupToJoin) {
    char folder[] = "/tmp/zk4-serial-rights-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chmod(folder, 0755), 0);
    const std::string device = std::string(folder) + "/ttyZK4";
    std::fclose(std::fopen(device.c_str(), "w"));
    // A device of the dialout group for root's tests (run as nobody); one
    // with no rights at all for anyone else's.
    const bool root = geteuid() == 0;
    const group* dialout = getgrnam("dialout");
    if (root && dialout) {
        ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
    }
    ASSERT_EQ(chmod(device.c_str(), root ? 0660 : 0000), 0);

    OsClock clock;
    RecordingMessages boxes;
    TFlashWrRXCont c(clock, std::make_unique<PosixSerialBackend>(&clock, [&](const std::string&) { return device; }),
                     nullptr, &boxes, TProgSettings{});
    {
        std::unique_ptr<EffectiveUser> nobody;
        if (root) {
            nobody = std::make_unique<EffectiveUser>(kNobody);
            ASSERT_TRUE(nobody->ok());
        }
        EXPECT_FALSE(c.OpenPort(33));
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              "COM33がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。\n\n" + device +
                  " を開く権限がありません (Permission denied)。\nユーザーを dialout グループに加えてください:\n"
                  "  sudo usermod -aG dialout $USER\nその後ログインし直すと有効になります。");
    std::remove(device.c_str());
    rmdir(folder);
}

TEST(PosixSerialBackend, ADevicePathIsOpenedAsItIs) {
    PtyDevice device;
    ASSERT_TRUE(device.Ok());
    PosixSerialBackend backend(nullptr, [](const std::string&) { return std::string("/dev/zk4-wrong"); });
    std::string error;
    ASSERT_TRUE(backend.Open(device.SlavePath(), TLineSettings{9600}, error)) << error;
    EXPECT_EQ(backend.DevicePath(), device.SlavePath());
    EXPECT_EQ(device.Line().baud, 9600u);
}
