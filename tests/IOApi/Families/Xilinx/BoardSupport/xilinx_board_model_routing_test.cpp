// The Xilinx board support's routing, sync and relay selections on the models' own register maps
// (CPx6000ioFpga, CPx6100ioFpga), read from the simulated card's register log, and the frames the
// selected board input brings.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/BoardSupport/xilinx_board_fixture.h"
#include "tests/support/signal_check.h"

namespace {

using xilinxboardtest::Log;
using Input = cardsim::XilinxFpgaModel::BoardInput;
using Kind = cardsim::XilinxFpgaModel::InputKind;

constexpr uint32_t kControl = 0x6004;
constexpr uint32_t kVideoRoute = 0x5004;
constexpr uint32_t kRouteStrobe = 1u << 7;
constexpr uint32_t kRouteField = 3u << 10;
constexpr uint32_t kSyncBits = 3u << 5;
constexpr uint32_t kRelayBit = 1u << 4;
constexpr int64_t kFrame = 400000;  // 40 ms: the longest frame period of the two inputs

class XilinxBoardModelTest : public xilinxboardtest::XilinxBoardTest {
 protected:
  // Writes to the registers given with their masks, in order, as "offset:masked value" in hex.
  Log Written(std::initializer_list<std::pair<uint32_t, uint32_t>> registers) {
    Log out;
    for (const cardsim::RegisterAccess& a : card_->Registers().Log()) {
      if (!a.write) continue;
      for (const auto& [offset, mask] : registers) {
        if (a.offset != offset) continue;
        char line[32];
        std::snprintf(line, sizeof line, "%X:%X", offset, a.value & mask);
        out.push_back(line);
      }
    }
    return out;
  }
};

// Decoder 2 is route field 2 on the Px6000: the strobe, bit 10 then bit 11, the SDI input, no
// picture values; frames then come from the board input on route field 2 only.
TEST_F(XilinxBoardModelTest, SdiSourceRoutesTheFpgaBeforeTheDecoder) {
  inputs_ = {Input{Kind::Hdmi, 1, 1}, Input{Kind::Sdi, 2, 2}};
  OpenModelBoard<iosdk::CPx6000ioFpga>(0x6000);
  cardsim::RingModel& rings = *card_->Rings();
  ASSERT_TRUE(rings.SetMode(0, 14));
  ASSERT_TRUE(rings.SetMode(1, 31));
  rings.SetInput(0, true);
  rings.SetInput(1, true);
  card_->Registers().ClearLog();

  EXPECT_EQ(board_->SetVideoSource(0, 0x23), 1u);
  EXPECT_EQ(Written({{kControl, kRouteStrobe}, {kVideoRoute, kRouteField}}),
            (Log{"6004:80", "6004:0", "5004:0", "5004:800"}));
  EXPECT_EQ(log_, (Log{"D2 SelectSdiInput"}));
  uint32_t stored = 0;
  EXPECT_EQ(eeprom_->GetVideoSource(0, &stored), 1u);
  EXPECT_EQ(stored, 0x23u);

  model_->StartVideoCapture(0);
  kernelsim::advance(3 * kFrame);
  ASSERT_EQ(model_->IsVideoCaptureBufferEmpty(0), 0u);
  std::vector<uint8_t> frame(1920 * 1080 * 2);
  ASSERT_TRUE(card_->Memory().Read(0, frame.data(), frame.size()));
  const int64_t n = signalcheck::frame_number(signalcheck::yuy2(frame.data(), 1920, 1080));
  ASSERT_GT(n, 0);
  EXPECT_TRUE(frame == signalcheck::reference(31, 16, static_cast<uint32_t>(n))) << "a frame of the SDI input";
}

// Decoder 3 is route field 3 on the Px6100; its HDMI kind has no chip selection.
TEST_F(XilinxBoardModelTest, Px6100HdmiOnDecoderThreeIsRouteFieldThree) {
  OpenModelBoard<iosdk::CPx6100ioFpga>(0x6100);
  EXPECT_EQ(board_->SetVideoSource(0, 0x35), 1u);
  EXPECT_EQ(Written({{kControl, kRouteStrobe}, {kVideoRoute, kRouteField}}),
            (Log{"6004:80", "6004:0", "5004:400", "5004:C00"}));
  EXPECT_TRUE(log_.empty());
}

TEST_F(XilinxBoardModelTest, SyncSourcesOnThePx6000) {
  struct Case {
    uint32_t source;
    Log writes;  // 0x6004 bits 5-6, write by write
    Log calls;
  } cases[] = {
      {0x80, {"6004:0", "6004:0"}, {"D1 DisableGenlockOutput"}},
      {0x13, {"6004:20", "6004:20"}, {"D1 EnableGenlockOutput"}},
      {0x00, {}, {"D0 EnableGenlockOutput"}},  // input 0: nothing at the FPGA
      {0x34, {}, {}},                          // 52: no row
  };
  OpenModelBoard<iosdk::CPx6000ioFpga>(0x6000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    log_.clear();
    card_->Registers().ClearLog();
    EXPECT_EQ(board_->SetSyncMode(c.source), 1u);
    EXPECT_EQ(Written({{kControl, kSyncBits}}), c.writes);
    EXPECT_EQ(log_, c.calls);
    // The output block goes off, then on again.
    EXPECT_EQ(Written({{0x305C, 1}}), (Log{"305C:0", "305C:1"}));
  }
}

TEST_F(XilinxBoardModelTest, RelaysOnThePx6000) {
  OpenModelBoard<iosdk::CPx6000ioFpga>(0x6000);
  EXPECT_EQ(board_->SetRelay(0, 1), 1u);
  EXPECT_EQ(Written({{kControl, kRelayBit}}), (Log{"6004:10"}));
  EXPECT_EQ(Peek(kControl) & kRelayBit, kRelayBit);
  EXPECT_EQ(board_->SetRelay(0, 0), 1u);
  EXPECT_EQ(Peek(kControl) & kRelayBit, 0u);
  card_->Registers().ClearLog();
  // Channel 2's relay is not wired: 1, untouched and cached; channel 4 does not exist.
  EXPECT_EQ(board_->SetRelay(2, 1), 1u);
  EXPECT_EQ(board_->SetRelay(4, 1), 0u);
  EXPECT_TRUE(Written({{kControl, 0xFFFFFFFF}}).empty());
  uint32_t on = 0;
  EXPECT_EQ(board_->GetVideoRelay(2, &on), 1u);
  EXPECT_EQ(on, 1u);
}

}  // namespace
