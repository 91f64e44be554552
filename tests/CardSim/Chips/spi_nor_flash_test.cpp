#include <gtest/gtest.h>

#include <vector>

#include "CardSim/Chips/SpiNorFlash.h"

using cardsim::SpiNorFlash;

namespace {

struct FlashTest : ::testing::Test {
  int64_t now = 0;
  SpiNorFlash flash{0x20000, SpiNorFlash::kEpcs1, [this] { return now; }};

  std::vector<uint8_t> Transaction(std::vector<uint8_t> out, size_t extra = 0) {
    std::vector<uint8_t> in;
    flash.Select();
    for (size_t i = 0; i < out.size() + extra; i++) in.push_back(flash.Exchange(i < out.size() ? out[i] : 0));
    flash.Deselect();
    return in;
  }
  uint8_t Status() { return Transaction({0x05}, 1)[1]; }
};

TEST_F(FlashTest, ProgramNeedsWriteEnableClearsBitsOnlyAndWrapsInItsPage) {
  Transaction({0x02, 0, 0, 0x10, 0x12});
  EXPECT_EQ(flash.Peek(0x10), 0xFF);  // no write enable
  EXPECT_TRUE(flash.Log().back().ignored);

  Transaction({0x06});
  EXPECT_EQ(Status() & 2, 2);
  Transaction({0x02, 0, 0, 0xFE, 0xA5, 0x0F, 0x77});
  EXPECT_EQ(flash.Peek(0xFE), 0xA5);
  EXPECT_EQ(flash.Peek(0xFF), 0x0F);
  EXPECT_EQ(flash.Peek(0x00), 0x77);  // wrapped to the page start
  EXPECT_EQ(flash.Peek(0x100), 0xFF);
  EXPECT_EQ(flash.ProgramsNeedingErase(), 0u);

  Transaction({0x06});
  Transaction({0x02, 0, 0, 0xFE, 0x5A});  // 0xA5 & 0x5A: bits cannot come back
  EXPECT_EQ(flash.Peek(0xFE), 0x00);
  EXPECT_EQ(flash.ProgramsNeedingErase(), 1u);
}

TEST_F(FlashTest, ReadWrapsAtTheEndAndSiliconIdFollowsThreeDummies) {
  flash.Poke(0x1FFFF, 0x42);
  flash.Poke(0, 0x43);
  auto in = Transaction({0x03, 0x01, 0xFF, 0xFF}, 1);
  EXPECT_EQ(in[3], 0x42);
  EXPECT_EQ(in[4], 0x43);
  EXPECT_EQ(Transaction({0xAB, 0, 0, 0}, 1)[3], SpiNorFlash::kEpcs1);
  EXPECT_EQ(Transaction({0x0B, 0, 0, 0}, 2)[4], 0xFF);  // no fast read
}

TEST_F(FlashTest, BusyLastsTheSetTimesAndIgnoresCommands) {
  flash.SetTiming({10, 1000, 50000});
  flash.Poke(0x10005, 0);
  Transaction({0x06});
  Transaction({0xD8, 0x01, 0x00, 0x00});
  EXPECT_EQ(flash.Peek(0x10005), 0xFF);
  EXPECT_EQ(flash.SectorErases(), 1u);
  EXPECT_EQ(Status() & 1, 1);
  Transaction({0x06});
  EXPECT_TRUE(flash.Log().back().ignored);
  now = 1000;
  EXPECT_EQ(Status() & 1, 0);
  Transaction({0x06});
  Transaction({0xC7});
  now = 50999;
  EXPECT_EQ(Status() & 1, 1);
  now = 51000;
  EXPECT_EQ(Status() & 1, 0);
  EXPECT_EQ(flash.BulkErases(), 1u);

  SpiNorFlash::Faults f;
  f.busy_stuck = true;
  flash.SetFaults(f);
  EXPECT_EQ(Status() & 1, 1);
}

TEST_F(FlashTest, StuckBitNeverProgramsToZero) {
  SpiNorFlash::Faults f;
  f.stuck_address = 0x100;
  f.stuck_bits = 0x01;
  flash.SetFaults(f);
  Transaction({0x06});
  Transaction({0x02, 0, 0x01, 0x00, 0x00, 0x00});
  EXPECT_EQ(flash.Peek(0x100), 0x01);
  EXPECT_EQ(flash.Peek(0x101), 0x00);
}

// The line port: select active low, data sampled on rising edges, most significant bit first.
TEST_F(FlashTest, LinePortShiftsCommandsInAndDataOutMostSignificantBitFirst) {
  flash.Poke(0, 0xB4);
  cardsim::EpcsLinePort port(flash);
  auto send = [&](uint8_t byte) {
    for (int i = 7; i >= 0; i--) {
      port.SetClock(false);
      port.SetData((byte >> i) & 1);
      port.SetClock(true);
    }
  };
  auto receive = [&] {
    uint8_t v = 0;
    for (int i = 0; i < 8; i++) {
      port.SetClock(false);
      port.SetClock(true);
      v = static_cast<uint8_t>((v << 1) | port.Data());
    }
    return v;
  };
  port.SetSelect(false);
  for (uint8_t b : {0x03, 0, 0, 0}) send(b);
  EXPECT_EQ(receive(), 0xB4);
  port.SetSelect(true);
  port.SetConfig(false);
  port.SetConfig(true);
  EXPECT_EQ(port.Reloads(), 1u);
}

}  // namespace
