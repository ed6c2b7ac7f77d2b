// The deployment settings file read with QSettings.
#include "Deployment.h"
#include "DeploymentFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Each call replaces the same file in dir, since WriteOnly truncates. The destructor of f flushes
// and closes it on return, so a reader opening the path sees the whole text.
QString WriteFile(QTemporaryDir& dir, const char* text) {
    const QString path = dir.filePath("zk4update.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

TEST(Deployment, FileIsReadWithQSettings) {
    QTemporaryDir dir;
    // QSettings takes the unquoted comma in IdCodeA as a list of two strings; they must come back
    // joined as one 16-character code. The quotes round IdCodeB are not part of its value.
    const QString path = WriteFile(dir, "[Device]\nGuardCode=987654321\nIdCodeA=AB,CD-EFGH-IJKLM\nIdCodeB=\"QRSTUVWXYZ012345\"\n");
    auto r = LoadDeploymentFile(path);
    ASSERT_TRUE(r.settings) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.settings->GuardCode, "987654321");
    EXPECT_EQ(r.settings->IdCodeA, "AB,CD-EFGH-IJKLM");
    EXPECT_EQ(r.settings->IdCodeB, "QRSTUVWXYZ012345");
}

TEST(Deployment, UnreadableOrIncompleteFileIsReportedNotFatal) {
    QTemporaryDir dir;
    auto r = LoadDeploymentFile(dir.filePath("none.ini"));
    // A file that isn't there gives one error naming it, not one for each key.
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("none.ini"), std::string::npos);

    const QString path = WriteFile(dir, "[Other]\nGuardCode=123456789\n");
    r = LoadDeploymentFile(path);
    EXPECT_FALSE(r.settings);
    // GuardCode under another section counts as missing, like both ID codes: three errors.
    EXPECT_EQ(r.errors.size(), 3u);
}

TEST(Deployment, ShippedDemoFileIsValid) {
    auto r = LoadDeploymentFile(QStringLiteral(ZK4_SOURCE_DIR "/resources/zk4update.ini"));
    EXPECT_TRUE(r.settings) << (r.errors.empty() ? "" : r.errors[0]);
}

TEST(Deployment, FileIsLookedForBesideTheProgramThenWithTheSystemsSettings) {
    QTemporaryDir root;
    const QString program = root.filePath("bin"), system = root.filePath("etc"), none = root.filePath("none");
    QDir().mkpath(program);
    QDir().mkpath(system);
    const QString name = QStringLiteral("zk4update.ini");
    // Opening for writing creates an empty file, which is enough: the lookup returns a path
    // without needing any values.
    QFile(QDir(system).filePath(name)).open(QIODevice::WriteOnly);

    // A variable already set for the test run would win over both folders, so it is put aside
    // first.
    const QByteArray savedEnv = qgetenv(DeploymentEnvVar);
    qunsetenv(DeploymentEnvVar);
    // An installed program: nothing beside it, the file with the system's settings.
    EXPECT_EQ(DeploymentFilePath({}, program, system), QDir(system).filePath(name));
    // A program in its build folder: the file beside it wins.
    QFile(QDir(program).filePath(name)).open(QIODevice::WriteOnly);
    EXPECT_EQ(DeploymentFilePath({}, program, system), QDir(program).filePath(name));
    // Nowhere: the error names the file beside the program.
    EXPECT_EQ(DeploymentFilePath({}, none, none), QDir(none).filePath(name));
    EXPECT_EQ(DeploymentFilePath({}, none, {}), QDir(none).filePath(name));
    // The option, then the environment, come before both.
    qputenv(DeploymentEnvVar, "/site/zk4.ini");
    EXPECT_EQ(DeploymentFilePath({}, program, system), QStringLiteral("/site/zk4.ini"));
    EXPECT_EQ(DeploymentFilePath(QStringLiteral("given.ini"), program, system), QStringLiteral("given.ini"));
    // qgetenv gives an empty array for unset and empty alike, so both end up unset. The EXPECT
    // checks above don't return on failure, so this still runs.
    if (savedEnv.isEmpty())
        qunsetenv(DeploymentEnvVar);
    else
        qputenv(DeploymentEnvVar, savedEnv);
}
