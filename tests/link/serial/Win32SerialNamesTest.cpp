// What the Windows serial backend decides without calling Windows: the name
// it opens and what an error code of a failed open tells the user. These
// run on every platform; the codes that Wine cannot produce (a port another
// program holds) are covered here only.
#include "OpenFailure.h"
#include "Win32SerialNames.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Win32SerialNames, PortNamesOpenAsDevicePaths) {
    const struct {
        const char* name;
        const char* path;
    } rows[] = {
        {"COM5", "\\\\.\\COM5"},         {"com12", "\\\\.\\COM12"},      {"\\\\.\\COM255", "\\\\.\\COM255"},
        {"\\\\.\\com3", "\\\\.\\COM3"},  {"COM1", "\\\\.\\COM1"},        {"COM0", ""},
        {"COM256", ""},                  {"COM05", ""},                  {"\\\\.\\COM1000", ""},
        {"\\\\.\\CNCA0", "\\\\.\\CNCA0"}, {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WindowsPortPath(row.name), row.path);
    }
    EXPECT_EQ(WindowsPortLabel("\\\\.\\COM12"), "COM12");
    EXPECT_EQ(WindowsPortLabel("\\\\.\\CNCA0"), "\\\\.\\CNCA0");
}

TEST(Win32SerialNames, ErrorCodesOfAFailedOpenGiveTheReasons) {
    const struct {
        uint32_t code;
        TWin32OpenStep step;
        int reason;
    } rows[] = {
        {2, TWin32OpenStep::Create, ENOENT},    {3, TWin32OpenStep::Create, ENOENT},
        {123, TWin32OpenStep::Create, ENOENT},  {1167, TWin32OpenStep::Create, ENOENT},
        {5, TWin32OpenStep::Create, EBUSY},     {32, TWin32OpenStep::Create, EBUSY},
        {170, TWin32OpenStep::Create, EBUSY},   {87, TWin32OpenStep::Create, 0},
        {1, TWin32OpenStep::CommState, ENODEV}, {31, TWin32OpenStep::CommState, ENODEV},
        {6, TWin32OpenStep::CommState, ENOTTY}, {50, TWin32OpenStep::CommState, ENOTTY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(OpenFailureOfWindowsError(row.code, row.step), row.reason);
    }
    // A port another program holds: said so, never with the advice for Linux groups.
    const std::string busy = ReasonForOpenFailure(OpenFailureOfWindowsError(5, TWin32OpenStep::Create), "COM3", {});
    EXPECT_EQ(busy, "COM3 は別のプログラムが使用中です (Device busy)。そのプログラムを終了してください。");
}

TEST(Win32SerialNames, AnyFailureButATimeOutIsTheDeviceGone) {
    for (uint32_t code : {21u, 5u, 22u, 31u, 995u, 1167u, 1617u}) EXPECT_TRUE(WindowsErrorMeansGone(code)) << code;
    for (uint32_t code : {121u, 1460u}) EXPECT_FALSE(WindowsErrorMeansGone(code)) << code;
}
