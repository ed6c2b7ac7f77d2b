// An update that leaves no firmware in the reader/writer: the device's CRC
// can match the image (an erased user area matches a blank image), yet after
// the reset the microcontroller stays in its boot program. The update must
// end NG at the ROM version, as it would with a device.
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Lines = std::vector<std::string>;

bool Logged(const Lines& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
} // namespace

TEST(NoFirmware, AnUpdateThatLeavesNoFirmwareEndsNgAtTheRomVersion) {
    const struct {
        const char* image;
        std::function<void(std::vector<uint8_t>&)> make;
    } rows[] = {
        {"blank", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), uint8_t(0xFF)); }},
        {"without its version text",
         [](std::vector<uint8_t>& b) {
             // 0xFFFC0100 from a buffer that ends at 0xFFFFFFFF.
             const size_t at = b.size() - (0x100000000ull - 0xFFFC0100u);
             std::fill_n(b.begin() + long(at), 9, uint8_t(0xFF));
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.image);
        UpdateRig rig;
        RigDevice& dev = rig.AddDevice("COM1");
        rig.CreateController();
        ASSERT_TRUE(rig.Startup().found);
        r.make(rig.cont->ImageBuffer);
        rig.pane.lines.clear();
        rig.Update();
        const Lines& log = rig.pane.lines;
        EXPECT_TRUE(Logged(log, "ベリファイ     : OK")) << "the device's CRC matches the image";
        EXPECT_TRUE(Logged(log, "ボーレート復元 : NG")) << "no firmware answers after the power cycle";
        EXPECT_TRUE(Logged(log, "NG : Get ROM Version"));
        EXPECT_FALSE(Logged(log, "アップデートが正常に終了しました。"));
        EXPECT_EQ(rig.result.label1, "NG");
        EXPECT_EQ(rig.update.FailCode, 0);
        EXPECT_TRUE(dev.rw->InBootProgram());
        EXPECT_FALSE(dev.flash.HoldsFirmware());
    }
}
