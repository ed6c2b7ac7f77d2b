// One port, one owner: the controller takes its port's ownership when it
// opens it and keeps it while the port is closed for a power cycle, until the
// run gives the port up; and the operating system's lock behind it, which
// two runs, two names of one device and a killed run meet as they should.
#include "FlashWrRXCont.h"
#include "PortLock.h"
#include "PortOwnershipTable.h"
#include "Recorders.h"
#include "SimLineStub.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace {
const std::string kCannotOpen = "がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。\n\n";

struct ToolRun {
    ToolRun(PortOwnershipTable& table, const char* name) : ownership(table, name) {
        c = std::make_unique<TFlashWrRXCont>(clock, std::make_unique<StubBackend>(), nullptr, &boxes, TProgSettings{});
        c->Ownership = &ownership;
    }
    VirtualClock clock;
    RecordingMessages boxes;
    PortOwnershipTable::Run ownership;
    std::unique_ptr<TFlashWrRXCont> c;
};
} // namespace

TEST(PortOwnership, SecondRunIsRefusedFromTheFirstOpenToTheEndOfTheFirstRun) {
    PortOwnershipTable table;
    ToolRun first(table, "zk4update-cli, PID 100"), second(table, "zk4update, PID 200");
    ASSERT_TRUE(first.c->OpenPort(3));
    EXPECT_EQ(table.OwnerOf("COM3"), "zk4update-cli, PID 100");

    EXPECT_FALSE(second.c->OpenPort(3));
    EXPECT_FALSE(second.c->CommX1.Connected());
    ASSERT_EQ(second.boxes.shown.size(), 1u);
    EXPECT_EQ(second.boxes.shown[0], "COM3" + kCannotOpen + "COM3 は別の更新で使用中です（zk4update-cli, PID 100）");

    // The power cycle closes the port but not the ownership; reopening it is
    // the same run's.
    first.c->CommX1.Close();
    EXPECT_FALSE(second.c->OpenPort(3));
    ASSERT_TRUE(first.c->OpenPort(3));
    EXPECT_EQ(first.ownership.takes, 1);

    // Another port is free meanwhile; the end of the first run frees COM3.
    EXPECT_TRUE(second.c->OpenPort(4));
    first.c->ClosePort();
    EXPECT_EQ(first.ownership.Held(), "");
    EXPECT_TRUE(second.c->OpenPort(3)) << "a run owns one port at a time: COM4 is given up";
    EXPECT_EQ(table.OwnerOf("COM4"), "");
    EXPECT_TRUE(first.boxes.shown.empty());
}

TEST(PortOwnership, ALostDeviceIsGivenUp) {
    // An adapter pulled out: what is plugged in under its name next is
    // another run's to take, at once.
    PortOwnershipTable table;
    ToolRun first(table, "first"), second(table, "second");
    ASSERT_TRUE(first.c->OpenPort(3));
    static_cast<StubBackend&>(first.c->CommX1.Backend()).lost("gone");
    EXPECT_FALSE(first.c->CommX1.Connected());
    EXPECT_EQ(table.OwnerOf("COM3"), "");
    EXPECT_TRUE(second.c->OpenPort(3));
}

TEST(PortOwnership, MessagesNameThePortAsThePersonGaveIt) {
    PortOwnershipTable table;
    ToolRun first(table, "zk4update-cli, PID 100"), second(table, "");
    second.c->PortLabel = [](const std::string& com) { return com == "COM1" ? "/dev/pts/7" : com; };
    ASSERT_TRUE(first.c->OpenPort(1));
    EXPECT_FALSE(second.c->OpenPort(1));
    auto& stub = static_cast<StubBackend&>(second.c->CommX1.Backend());
    stub.failOpen = true;
    stub.failReason = "/dev/pts/8 は別のプログラムが使用中です (Device busy)。そのプログラムを終了してください。";
    EXPECT_FALSE(second.c->OpenPort(2));
    EXPECT_EQ(second.boxes.shown,
              (std::vector<std::string>{"/dev/pts/7" + kCannotOpen +
                                            "/dev/pts/7 は別の更新で使用中です（zk4update-cli, PID 100）",
                                        "COM2" + kCannotOpen + stub.failReason}));
}

#ifndef _WIN32
namespace {
// A folder of its own for the lock files, and a device file to lock.
struct LockFolder {
    std::filesystem::path dir;
    LockFolder() {
        char name[] = "/tmp/zk4-lock-test-XXXXXX";
        dir = ::mkdtemp(name);
        std::ofstream(dir / "ttyUSB0") << "";
    }
    ~LockFolder() { std::filesystem::remove_all(dir); }
    std::string Device() const { return (dir / "ttyUSB0").string(); }
    // COM names as the port directory would resolve them.
    std::function<std::string(const std::string&)> Resolver(std::map<std::string, std::string> names) const {
        return [names](const std::string& com) {
            const auto it = names.find(com);
            return it == names.end() ? std::string() : it->second;
        };
    }
};
} // namespace

TEST(PortLock, TwoRunsTwoNamesAndTheHolder) {
    LockFolder f;
    std::filesystem::create_symlink(f.Device(), f.dir / "by-id-adapter");
    const auto resolve = f.Resolver({{"COM33", f.Device()}, {"COM5", (f.dir / "by-id-adapter").string()}});
    TPortLock first(resolve, "zk4update-cli", f.dir.string());
    TPortLock second(resolve, "zk4update", f.dir.string());

    std::string holder;
    ASSERT_TRUE(first.Take("COM33", holder));
    EXPECT_EQ(first.Held(), "COM33");
    EXPECT_TRUE(first.Take("COM33", holder)) << "taking what it holds";
    EXPECT_FALSE(second.Take("COM33", holder));
    EXPECT_EQ(holder, "zk4update-cli, PID " + std::to_string(::getpid()));
    EXPECT_FALSE(second.Take("COM5", holder)) << "another name of the same device is the same port";
    EXPECT_TRUE(second.Take("COM6", holder)) << "a name without a device is locked as a name";

    first.Release();
    EXPECT_EQ(first.Held(), "");
    EXPECT_TRUE(second.Take("COM5", holder));
    EXPECT_FALSE(first.Take("COM33", holder));
    EXPECT_EQ(holder, "zk4update, PID " + std::to_string(::getpid()));
    EXPECT_TRUE(first.Take("COM6", holder)) << "second gave COM6 up when it took COM5";
}

TEST(PortLock, AKilledRunLosesItsLockAtOnce) {
    LockFolder f;
    const auto resolve = f.Resolver({{"COM33", f.Device()}});
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TPortLock held(resolve, "zk4update-cli", f.dir.string());
        std::string holder;
        const char ok = held.Take("COM33", holder) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause(); // until killed, the lock never released by the program
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    TPortLock next(resolve, "zk4update-cli", f.dir.string());
    std::string holder;
    EXPECT_FALSE(next.Take("COM33", holder));
    EXPECT_EQ(holder, "zk4update-cli, PID " + std::to_string(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(next.Take("COM33", holder)) << "the system dropped the dead run's lock";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(PortLock, ALinkPlantedInTheLockFolderIsNotFollowed) {
    LockFolder f;
    TPortLock lock(f.Resolver({{"COM33", f.Device()}}), "zk4update-cli", f.dir.string());
    const std::filesystem::path victim = f.dir / "victim";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, lock.LockNameOf(lock.KeyOf("COM33")));
    std::string holder;
    EXPECT_FALSE(lock.Take("COM33", holder)) << "a lock file that cannot be used is no lock";
    EXPECT_NE(lock.LockFailure().find(lock.LockNameOf(lock.KeyOf("COM33"))), std::string::npos);
    lock.Release();
    std::ifstream in(victim);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST(PortLock, NoLockNoPort) {
    // A lock folder that is missing or is no folder: the port is refused,
    // with the reason, and never opened without its lock (root included,
    // whom no permission stops).
    LockFolder f;
    std::ofstream(f.dir / "plain-file") << "";
    const auto resolve = f.Resolver({{"COM33", f.Device()}});
    for (const std::filesystem::path& folder : {f.dir / "missing", f.dir / "plain-file"}) {
        SCOPED_TRACE(folder.string());
        TPortLock lock(resolve, "zk4update-cli", folder.string());
        std::string holder;
        EXPECT_FALSE(lock.Take("COM33", holder));
        EXPECT_EQ(holder, "") << "no other run is named";
        EXPECT_EQ(lock.Held(), "");
        const std::string failure = lock.LockFailure();
        EXPECT_NE(failure.find("ロックファイル " + lock.LockNameOf(lock.KeyOf("COM33")) + " を作成できません ("),
                  std::string::npos)
            << failure;
        EXPECT_NE(failure.find("ロック用フォルダ " + folder.string() + " は、このツールを使う全ユーザーが書き込める"),
                  std::string::npos)
            << failure;

        VirtualClock clock;
        RecordingMessages boxes;
        TFlashWrRXCont c(clock, std::make_unique<StubBackend>(), nullptr, &boxes, TProgSettings{});
        c.Ownership = &lock;
        EXPECT_FALSE(c.OpenPort(33));
        EXPECT_FALSE(c.CommX1.Connected());
        EXPECT_TRUE(static_cast<StubBackend&>(c.CommX1.Backend()).openedNames.empty()) << "the device is not touched";
        EXPECT_TRUE(c.PortLockFailed);
        EXPECT_FALSE(c.OwnedByAnotherRun);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{"COM33" + kCannotOpen + failure});
    }
}

TEST(PortLock, OneFolderForEveryUser) {
    // Not the temporary folder of whoever runs: two users (or a user and
    // root) must meet in the same folder to exclude each other.
    LockFolder f;
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", f.dir.c_str(), 1);
    TPortLock lock(f.Resolver({{"COM33", f.Device()}}), "zk4update-cli");
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    if (std::filesystem::is_directory("/run/lock")) {
        EXPECT_EQ(lock.Folder(), "/run/lock");
    }
    EXPECT_EQ(lock.Folder(), TPortLock::SystemLockFolder());
    EXPECT_EQ(lock.LockNameOf("/dev/ttyUSB0"), lock.Folder() + "/zk4update.dev_ttyUSB0.lock");
}
#endif

#ifdef _WIN32
// A named mutex belongs to the thread that took it: another thread (as
// another program would) is refused until it is given up.
TEST(PortLock, AnotherOwnerIsRefusedUntilItGivesThePortUp) {
    const auto resolve = [](const std::string& com) { return "\\\\.\\" + com; };
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    bool heldThere = false;
    std::thread other([&] {
        TPortLock lock(resolve, "zk4update-cli");
        std::string holder;
        heldThere = lock.Take("COM93", holder);
        std::unique_lock<std::mutex> l(m);
        stage = 1;
        cv.notify_all();
        cv.wait(l, [&] { return stage == 2; });
        lock.Release();
        stage = 3;
        cv.notify_all();
    });
    TPortLock mine(resolve, "zk4update");
    std::string holder;
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return stage == 1; });
    }
    ASSERT_TRUE(heldThere);
    EXPECT_FALSE(mine.Take("com93", holder)) << "one port whatever the case of its name";
    {
        std::unique_lock<std::mutex> l(m);
        stage = 2;
        cv.notify_all();
        cv.wait(l, [&] { return stage == 3; });
    }
    EXPECT_TRUE(mine.Take("COM93", holder));
    other.join();
}
#endif
