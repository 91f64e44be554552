// The Xilinx I/O models' register maps on the simulated card with the model's card type, read
// back from the card's register log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace {

using iosdk::CXilinxModelFpga;
using xilinxtest::XilinxFpgaTest;

// One register write as the log shows it: the bits under `mask` hold `bits`.
struct Write {
  uint32_t reg, mask, bits;
};
Write Bit(uint32_t reg, uint32_t bit, uint32_t level) { return {reg, 1u << bit, level << bit}; }
Write Word(uint32_t reg, uint32_t value) { return {reg, 0xFFFFFFFF, value}; }

class XilinxModelFpgaTest : public XilinxFpgaTest {};

TEST_F(XilinxModelFpgaTest, BoardBitsAreWiredAsEachModelSays) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t version;  // recorded through GetFpgaVersion first (0: never read)
    std::function<uint32_t(CXilinxModelFpga&)> call;
    uint32_t result;
    std::vector<Write> writes;  // every write, in order
  };
  const uint32_t strobe = 7;
  const Case cases[] = {
      // Video input route: the strobe comes first, also when the route stays; a decoder above the
      // limit writes nothing.
      {"route 1 on Px6000 is the strobe only", 0x6000, 0, [](CXilinxModelFpga& f) { return f.SetVideoSourceRoute(0, 1); },
       1, {Bit(0x6004, strobe, 1), Bit(0x6004, strobe, 0)}},
      {"route 3 on Px6400 is above the limit", 0x6400, 0, [](CXilinxModelFpga& f) { return f.SetVideoSourceRoute(0, 3); },
       0, {}},
      {"route 3 on Px6100 sets bit 10, then bit 11", 0x6100, 0,
       [](CXilinxModelFpga& f) { return f.SetVideoSourceRoute(0, 3); }, 1,
       {Bit(0x6004, strobe, 1), Bit(0x6004, strobe, 0), {0x5004, 3u << 10, 1u << 10}, {0x5004, 3u << 10, 3u << 10}}},
      {"route 0 on Px6300 keeps the route", 0x6300, 0, [](CXilinxModelFpga& f) { return f.SetVideoSourceRoute(0, 0); },
       1, {Bit(0x6004, strobe, 1), Bit(0x6004, strobe, 0)}},
      {"route 2 on Px6000", 0x6000, 0, [](CXilinxModelFpga& f) { return f.SetVideoSourceRoute(1, 2); }, 1,
       {Bit(0x6004, strobe, 1), Bit(0x6004, strobe, 0), Bit(0x5004, 10, 0), {0x5004, 3u << 10, 2u << 10}}},
      {"Px6200 ignores the route", 0x6200, 0, [](CXilinxModelFpga& f) { return f.SetVideoSourceRoute(0, 0); }, 1, {}},
      // Audio input route.
      {"audio component 1 on Px6600 has no route", 0x6600, 0,
       [](CXilinxModelFpga& f) { return f.SetAudioSourceRoute(0, 1); }, 0, {}},
      {"audio component 2 on Px6600 is route B", 0x6600, 0,
       [](CXilinxModelFpga& f) { return f.SetAudioSourceRoute(0, 2); }, 1,
       {{0x4004, 3u << 3, 1u << 3}, {0x4004, 3u << 3, 3u << 3}}},
      {"audio component 1 on Px6300 is route B", 0x6300, 0,
       [](CXilinxModelFpga& f) { return f.SetAudioSourceRoute(0, 1); }, 1, {Bit(0x4004, 3, 0), Bit(0x4004, 4, 1)}},
      {"Px6200 refuses every audio route", 0x6200, 0, [](CXilinxModelFpga& f) { return f.SetAudioSourceRoute(0, 0); },
       0, {}},
      // Time-stamp latch by the recorded FPGA version.
      {"latch on Px6000 below the gate", 0x6000, 0x6002A, [](CXilinxModelFpga& f) { return f.LatchCardTime(0); }, 1,
       {Bit(0x6004, 2, 0), Bit(0x6004, 2, 1)}},
      {"latch on Px6000 at the gate", 0x6000, 0x6002B, [](CXilinxModelFpga& f) { return f.LatchCardTime(0); }, 1,
       {Word(0x6050, 0), Word(0x6050, 4)}},
      {"latch on Px6000 before the version is read", 0x6000, 0, [](CXilinxModelFpga& f) { return f.LatchCardTime(0); },
       1, {Bit(0x6004, 2, 0), Bit(0x6004, 2, 1)}},
      {"latch on Px6650 at version 0", 0x6650, 0, [](CXilinxModelFpga& f) { return f.LatchCardTime(0); }, 1,
       {Word(0x6050, 0), Word(0x6050, 4)}},
      // Sync source.
      {"internal sync", 0x6000, 0, [](CXilinxModelFpga& f) { return f.SelectInternalSync(); }, 1,
       {Bit(0x6004, 5, 0), Bit(0x6004, 6, 0)}},
      {"sync from input 1", 0x6400, 0, [](CXilinxModelFpga& f) { return f.SelectSyncFromInput1(); }, 1,
       {Bit(0x6004, 5, 1), Bit(0x6004, 6, 0)}},
      {"Px6300 has no sync from input 1", 0x6300, 0, [](CXilinxModelFpga& f) { return f.SelectSyncFromInput1(); }, 1,
       {}},
      // Relays: an unwired channel answers 1 untouched.
      {"video relay 1 on Px6000 is bit 3", 0x6000, 0, [](CXilinxModelFpga& f) { return f.VideoRelayOn(1); }, 1,
       {Bit(0x6004, 3, 1)}},
      {"video relay 0 on Px6600 is bit 3", 0x6600, 0, [](CXilinxModelFpga& f) { return f.VideoRelayOn(0); }, 1,
       {Bit(0x6004, 3, 1)}},
      {"video relay 1 on Px6600 is unwired", 0x6600, 0, [](CXilinxModelFpga& f) { return f.VideoRelayOff(1); }, 1, {}},
      {"audio relay 0 on Px6650 is bit 4", 0x6650, 0, [](CXilinxModelFpga& f) { return f.AudioRelayOn(0); }, 1,
       {Bit(0x6004, 4, 1)}},
      {"Px6000 has no audio relay", 0x6000, 0, [](CXilinxModelFpga& f) { return f.AudioRelayOn(0); }, 1, {}},
      // Loopback, address window, router source.
      {"loopback on Px6500 clears bit 28", 0x6500, 0, [](CXilinxModelFpga& f) { return f.EnableVideoLoopback(); }, 1,
       {Bit(0x6000, 28, 0)}},
      {"Px6000 has no loopback", 0x6000, 0, [](CXilinxModelFpga& f) { return f.DisableVideoLoopback(); }, 1, {}},
      {"window 2 on Px6100 is 0x5004 bit 24", 0x6100, 0, [](CXilinxModelFpga& f) { return f.SelectAddressWindow(2); }, 1,
       {Bit(0x5004, 23, 0), Bit(0x5004, 24, 1)}},
      {"window 4 on Px6100 writes nothing", 0x6100, 0, [](CXilinxModelFpga& f) { return f.SelectAddressWindow(4); }, 1,
       {}},
      {"router source on Px6000", 0x6000, 0, [](CXilinxModelFpga& f) { return f.RouteOption55(1); }, 0, {}},
      {"router source on Px6050", 0x6050, 0, [](CXilinxModelFpga& f) { return f.RouteOption55(1); }, 1, {}},
      // Added operations.
      {"start-up control", 0x6000, 0, [](CXilinxModelFpga& f) { return f.WriteStartupControl(); }, 1,
       {Word(0x1034, 0x7000)}},
      {"Px6100 route C", 0x6100, 0, [](CXilinxModelFpga& f) { return f.SelectAudioRouteC(); }, 1,
       {Bit(0x4004, 3, 1), Bit(0x4004, 4, 1)}},
      {"Px6200 route A writes nothing", 0x6200, 0, [](CXilinxModelFpga& f) { return f.SelectAudioRouteA(); }, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenModel(c.type, [&] {
      cardsim::CardOverrides o;
      if (c.version) o.fpga_version = c.version;
      return o;
    }());
    if (c.version) {
      uint32_t v = 0;
      model_->GetFpgaVersion(&v);
    }
    card_->Registers().ClearLog();
    EXPECT_EQ(c.call(*model_), c.result);
    const auto writes = RegisterWrites();
    ASSERT_EQ(writes.size(), c.writes.size());
    for (size_t i = 0; i < writes.size(); i++) {
      EXPECT_EQ(writes[i].offset, c.writes[i].reg) << i;
      EXPECT_EQ(writes[i].value & c.writes[i].mask, c.writes[i].bits) << i;
    }
    Close();
  }
}

TEST_F(XilinxModelFpgaTest, StatusBitsComeFromTheModelsRegisters) {
  // 0x504C: bit 7 through the bit primitive; on Px6300 bit 0; on Px6200 nothing.
  struct Case {
    uint32_t type, status, locked;
  } cases[] = {{0x6000, 0x80, 1}, {0x6000, 0x01, 0}, {0x6300, 0x01, 1}, {0x6300, 0x80, 0}, {0x6200, 0x81, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    OpenModel(c.type);
    Model().SetSdiStatus(c.status);
    uint32_t locked = 99;
    EXPECT_EQ(model_->GetSdiLockBit(&locked), 1u);
    EXPECT_EQ(locked, c.locked);
    Close();
  }
}

TEST_F(XilinxModelFpgaTest, ChannelIndexComesFromTheIdWord) {
  cardsim::CardOverrides o;
  o.id_word = 0x100;
  OpenModel(0x6500, o);
  uint32_t index = 0;
  EXPECT_EQ(model_->GetChannelIndexField(&index), 1u);
  EXPECT_EQ(index, 2u);
}

TEST_F(XilinxModelFpgaTest, HdmiStatusWaitEndsAtTheFirstReadWithTheBitSet) {
  OpenModel(0x6300);
  uint32_t reads = 0;
  card_->Registers().OnRead(0x6044, [&](uint32_t, uint32_t stored) { return ++reads == 3 ? stored | 0x20 : stored; });
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 0u);
  EXPECT_EQ(reads, 3u);
  reads = 100;
  EXPECT_EQ(model_->WaitHdmiStatusClear(), 1u);
  EXPECT_EQ(reads, 110u);
}

TEST_F(XilinxModelFpgaTest, EitherLatchCapturesTheCardClock) {
  for (uint32_t version : {0x6002Au, 0x6002Bu}) {
    SCOPED_TRACE(version);
    cardsim::CardOverrides o;
    o.fpga_version = version;
    OpenModel(0x6000, o);
    uint32_t v = 0;
    model_->GetFpgaVersion(&v);
    Poke(0x601C, 0);
    kernelsim::advance(50000000);  // five seconds
    model_->LatchCardTime(0);
    EXPECT_GE(Peek(0x601C), 500000u);  // 10-us units
    Close();
  }
}

}  // namespace
