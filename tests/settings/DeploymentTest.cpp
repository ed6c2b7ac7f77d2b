// The deployment values (guard code, ID codes) and their validation.
#include "Deployment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
// Returns a fresh map on each call, so a row can spoil one value and leave the other two valid;
// that is why the tests below can ask for exactly one error.
std::map<std::string, std::string> Good() {
    return {{"GuardCode", "123456789"}, {"IdCodeA", "ABCDEFGHIJKLMNOP"}, {"IdCodeB", "0123456789abcdef"}};
}
} // namespace

TEST(Deployment, ValidValuesAreTaken) {
    auto r = ValidateDeployment(Good(), "x.ini");
    ASSERT_TRUE(r.settings);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.settings->GuardCode, "123456789");
    EXPECT_EQ(r.settings->IdCodeB, "0123456789abcdef");
}

// "12345678X" and the code ending in a tab have the right length (9 and 16) and fail on one
// character alone. An empty value is reported as missing, not malformed.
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
        // rfind from position 0 matches only at the start, so the rest of the message is left
        // open.
        EXPECT_EQ(r.errors[0].rfind(row.expect, 0), 0u) << r.errors[0];
        // An empty value is skipped because find("") succeeds at position 0 in any message.
        if (row.value && *row.value) {
            EXPECT_EQ(r.errors[0].find(row.value), std::string::npos) << "secret shown";
        }
    }
}

// In UTF-8 the nine full-width digits take 27 bytes and "ＡＢＣ" takes 9, so counting bytes would
// give the wrong numbers. The IdCodeA row has the right count, 15 ASCII characters and one
// full-width, and is still refused.
TEST(Deployment, MalformedValuesAreMeasuredInCharacters) {
    // What a person types in a Japanese editor: full-width digits, a code with
    // a Japanese character in it. The count is what the person sees.
    const struct {
        const char* key;
        const char* value;
        const char* found;
    } rows[] = {
        {"GuardCode", "１２３４５６７８９", "found 9 characters"},
        {"IdCodeA", "ZK4-DEMO-IDCODEＡ", "found 16 characters"},
        {"IdCodeB", "ＡＢＣ", "found 3 characters"},
    };
    for (const auto& row : rows) {
        auto values = Good();
        values[row.key] = row.value;
        const auto r = ValidateDeployment(values, "site.ini");
        ASSERT_EQ(r.errors.size(), 1u) << row.key;
        EXPECT_NE(r.errors[0].find(row.found), std::string::npos) << r.errors[0];
    }
}
