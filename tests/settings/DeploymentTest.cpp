#include "Deployment.h"
#include "DeploymentFile.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
std::map<std::string, std::string> Good() {
    return {{"GuardCode", "123456789"}, {"IdCodeA", "ABCDEFGHIJKLMNOP"}, {"IdCodeB", "0123456789abcdef"}};
}

QString WriteFile(QTemporaryDir& dir, const char* text) {
    const QString path = dir.filePath("zk4update.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

TEST(Deployment, ValidValuesAreTaken) {
    auto r = ValidateDeployment(Good(), "x.ini");
    ASSERT_TRUE(r.settings);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.settings->GuardCode, "123456789");
    EXPECT_EQ(r.settings->IdCodeB, "0123456789abcdef");
}

TEST(Deployment, MissingOrMalformedValuesNameFileAndKeyWithoutTheValue) {
    const struct {
        const char* key;
        const char* value; // nullptr: absent
        const char* expect;
    } rows[] = {
        {"GuardCode", nullptr, "site.ini: [Device] GuardCode is missing"},
        {"GuardCode", "12345678", "site.ini: [Device] GuardCode is malformed"},
        {"GuardCode", "12345678X", "site.ini: [Device] GuardCode is malformed"},
        {"IdCodeA", "SHORT", "site.ini: [Device] IdCodeA is malformed"},
        {"IdCodeB", "ABCDEFGHIJKLMNO\t", "site.ini: [Device] IdCodeB is malformed"},
        {"IdCodeB", "", "site.ini: [Device] IdCodeB is missing"},
    };
    for (const auto& row : rows) {
        auto values = Good();
        if (row.value) values[row.key] = row.value;
        else values.erase(row.key);
        auto r = ValidateDeployment(values, "site.ini");
        EXPECT_FALSE(r.settings) << row.key;
        ASSERT_EQ(r.errors.size(), 1u) << row.key;
        EXPECT_EQ(r.errors[0].rfind(row.expect, 0), 0u) << r.errors[0];
        if (row.value && *row.value) {
            EXPECT_EQ(r.errors[0].find(row.value), std::string::npos) << "secret shown";
        }
    }
}

TEST(Deployment, FileIsReadWithQSettings) {
    QTemporaryDir dir;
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
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("none.ini"), std::string::npos);

    const QString path = WriteFile(dir, "[Other]\nGuardCode=123456789\n");
    r = LoadDeploymentFile(path);
    EXPECT_FALSE(r.settings);
    EXPECT_EQ(r.errors.size(), 3u);
}

TEST(Deployment, ShippedDemoFileIsValid) {
    auto r = LoadDeploymentFile(QStringLiteral(ZK4_SOURCE_DIR "/resources/zk4update.ini"));
    EXPECT_TRUE(r.settings) << (r.errors.empty() ? "" : r.errors[0]);
}
