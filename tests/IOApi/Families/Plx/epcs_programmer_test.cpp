/*
 * Runs the serial configuration device programmer against a simulated flash chip, with working
 * lines and with inert ones. Image bytes pass through the programmer's line calls, which a
 * subclass turns into levels on the simulated port, and end up in the flash. The tests then check
 * the flash content, its command log and the count of FPGA reloads. A bridge double stands for the
 * card, and its decoder logs the words written. A test must call Build first, since the fixture
 * has no flash, port or programmer before that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CardSim/Chips/SpiNorFlash.h"
#include "CardSim/Jtag/JtagChain.h"
#include "CardSim/Jtag/JtagLineDecoder.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "tests/support/flash_fixture.h"
#include "tests/support/plx_bridge_double.h"

using namespace iosdk;

namespace {

// The bridge programmer with its lines on a serial configuration device: every line call drives
// the line port at once; data reads note the progress the programmer shows meanwhile.
class LineBoundEpcs : public CPx5500EpcsProgrammer {
 public:
  // The port is null in inert runs: line calls then return 1 without effect, so a failure there
  // does not stem from a refused line.
  LineBoundEpcs(CPlxCardDevice* bridge, cardsim::EpcsLinePort* port) : CPx5500EpcsProgrammer(0, bridge), m_port(port) {}
  using CFlashProgrammer::ReadSiliconId;
  // Progress values in the order seen; a value equal to the last one is not added again.
  std::vector<uint32_t> m_percents;
  bool m_refuse_enable = false;

 protected:
  uint32_t SetClockLine(uint32_t level) override { return Drive([&] { m_port->SetClock(level); }); }
  uint32_t SetDataLine(uint32_t bit) override { return Drive([&] { m_port->SetData(bit); }); }
  uint32_t SetSelectLine(uint32_t level) override { return Drive([&] { m_port->SetSelect(level); }); }
  uint32_t SetConfigLine(uint32_t level) override { return Drive([&] { m_port->SetConfig(level); }); }
  // Refuses to raise the enable line while `m_refuse_enable` is set: a device access that fails
  // after the configuration line went low.
  uint32_t SetEnableLine(uint32_t level) override { return m_refuse_enable && level ? 0 : 1; }
  // Without a port the caller's bit keeps its value. With one, progress is sampled at each data
  // bit, so a percentage set after the last bit does not get into m_percents.
  uint32_t ReadDataLine(uint32_t* bit) override {
    if (!m_port) return 1;
    *bit = m_port->Data();
    uint32_t state = 0, percent = 0;
    GetProgress(&state, &percent);
    if (m_percents.empty() || m_percents.back() != percent) m_percents.push_back(percent);
    return 1;
  }

 private:
  template <typename F>
  uint32_t Drive(F f) {
    if (m_port) f();
    return 1;
  }
  cardsim::EpcsLinePort* m_port;
};

// Bit i moves to bit 7 - i, so 0x03 becomes 0xC0. The flash holds image bytes in this reversed
// order.
uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

// Gives 3, 10, 17 and so on, modulo 256. The sequence repeats every 256 bytes, so equal content
// does not prove that a page went to the right address.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

class EpcsTest : public FlashSeamTest {
 protected:
  // The order matters: the port refers to the flash, and the programmer to the bridge and the
  // port. The flash reads the kernel clock, in units of 100 ns, so its busy times follow that
  // clock.
  void Build(uint8_t id) {
    flash_ = std::make_unique<cardsim::SpiNorFlash>(cardsim::SpiNorFlash::EpcsSize(id), id, [] {
      LARGE_INTEGER t;
      KeQuerySystemTime(&t);
      return static_cast<int64_t>(t.QuadPart);
    });
    port_ = std::make_unique<cardsim::EpcsLinePort>(*flash_);
    bridge_ = std::make_unique<PlxBridgeDouble>(&decoder_, !Functional());
    prog_ = std::make_unique<LineBoundEpcs>(bridge_.get(), Functional() ? port_.get() : nullptr);
  }
  void TearDown() override {
    // The programmer holds a pointer to the bridge, so it goes first, and both go before the base
    // fixture is torn down.
    prog_.reset();
    bridge_.reset();
    FlashSeamTest::TearDown();
  }

  cardsim::JtagChain chain_{{{0x020B10DD, 10, 16}}};
  cardsim::JtagLineDecoder decoder_{&chain_};
  std::unique_ptr<cardsim::SpiNorFlash> flash_;
  std::unique_ptr<cardsim::EpcsLinePort> port_;
  std::unique_ptr<PlxBridgeDouble> bridge_;
  std::unique_ptr<LineBoundEpcs> prog_;
};

TEST_P(EpcsTest, ImageLargerThanTheDeviceIsAWrongFile) {
  Build(cardsim::SpiNorFlash::kEpcs4);
  if (!Functional()) GTEST_SKIP() << "the silicon id reads 0 on inert lines";
  ASSERT_EQ(prog_->OpenDevice(), 1u);
  // An EPCS4 holds 4 Mbit, 524288 bytes: an image of exactly that size fits, one byte more does
  // not.
  EXPECT_EQ(prog_->ReadSiliconId(524289), kFlashWrongFile);
  EXPECT_TRUE(Printed("\nError: Wrong programming file"));
  EXPECT_EQ(prog_->ReadSiliconId(524288), 1u);
  EXPECT_EQ(prog_->ReadSiliconId(0xFF), 1u);
  prog_->CloseDevice();
}

TEST_P(EpcsTest, ProgramsPagesStoresBitReversedBytesAndReadsThemBack) {
  Build(cardsim::SpiNorFlash::kEpcs1);
  std::vector<uint8_t> image = Pattern(600);
  prog_->LoadImageFromBuffer(image.data(), 600);
  if (!Functional()) {
    EXPECT_EQ(prog_->ProgramAndVerify(), 0u);
    EXPECT_TRUE(decoder_.writes().empty());
    return;
  }
  ASSERT_EQ(prog_->ProgramAndVerify(), 1u);
  // Opcode 0x02 is page program. 600 bytes take two full pages at 0 and 256, then the remaining 88
  // bytes at 512.
  std::vector<std::pair<uint32_t, uint32_t>> pages;
  for (const auto& c : flash_->Log())
    if (c.opcode == 0x02) pages.push_back({c.address, c.length});
  EXPECT_EQ(pages, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 256}, {256, 256}, {512, 88}}));
  EXPECT_EQ(flash_->BulkErases(), 1u);
  for (size_t i = 0; i < image.size(); i++) ASSERT_EQ(flash_->Peek(i), Reversed(image[i])) << i;
  EXPECT_TRUE(Printed("Info: Serial Configuration Device - EPCS1\n"));
  // The FPGA was held in configuration during the run and let go at its end.
  EXPECT_EQ(port_->Reloads(), 1u);

  // The buffer spans the whole device and starts as 0xEE, so bytes the read leaves out would show.
  // Byte 600, the first past the image, must read as erased flash, 0xFF.
  std::vector<uint8_t> back(0x20000, 0xEE);
  prog_->LoadImageFromBuffer(back.data(), static_cast<uint32_t>(back.size()));
  ASSERT_EQ(prog_->ReadToImage(), 1u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
  EXPECT_EQ(back[600], 0xFF);
}

TEST_P(EpcsTest, VerifyReportsProgressEvery256BytesAndStopsAtADifference) {
  Build(cardsim::SpiNorFlash::kEpcs1);
  if (!Functional()) GTEST_SKIP() << "needs the device";
  std::vector<uint8_t> image = Pattern(1000);
  // Filled directly in stored bit order, so this test of Verify does not depend on Program.
  for (size_t i = 0; i < image.size(); i++) flash_->Poke(i, Reversed(image[i]));
  prog_->LoadImageFromBuffer(image.data(), 1000);
  prog_->m_percents.clear();
  ASSERT_EQ(prog_->Verify(), 1u);
  uint32_t state = 0, percent = 0;
  prog_->GetProgress(&state, &percent);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(percent, 100u);
  // Whole percent of the bytes compared: 25600 / 1000 gives 25, 51200 / 1000 gives 51, 76800 /
  // 1000 gives 76. The final 100 comes after the last data bit and shows in GetProgress alone.
  EXPECT_EQ(prog_->m_percents, (std::vector<uint32_t>{0, 25, 51, 76}));

  // Byte 700 of the pattern is 39, stored as 0xE4, so 0 is a real difference.
  flash_->Poke(700, 0);
  EXPECT_EQ(prog_->Verify(), 0u);
  // The failure still let the FPGA go.
  EXPECT_EQ(port_->Reloads(), 2u);
}

TEST_P(EpcsTest, FlashSelectElevenSetsControlWordBitTen) {
  Build(cardsim::SpiNorFlash::kEpcs1);
  EXPECT_EQ(prog_->SelectFlash(2), 0u);
  EXPECT_EQ(prog_->SelectFlash(11), 1u);
  if (!Functional()) {
    EXPECT_EQ(prog_->Reconfigure(), 0u);
    EXPECT_TRUE(decoder_.writes().empty());
    return;
  }
  ASSERT_EQ(prog_->OpenDevice(), 1u);
  ASSERT_FALSE(decoder_.writes().empty());
  // 0x172C is 0x132C with bit 10, 0x400, set. The selection has to come before the open because
  // the first word written already carries it.
  EXPECT_EQ(decoder_.writes().front(), 0x172Cu);
  prog_->CloseDevice();
  EXPECT_EQ(prog_->Reconfigure(), 1u);
  EXPECT_EQ(port_->Reloads(), 1u);
}

TEST_P(EpcsTest, BusyThatNeverEndsFailsTheEraseOnTheClock) {
  Build(cardsim::SpiNorFlash::kEpcs1);
  if (!Functional()) GTEST_SKIP() << "needs the device";
  cardsim::SpiNorFlash::Faults f;
  // The erase wait can now end by timeout alone, and the failed run must still release the FPGA
  // and unmap the bridge.
  f.busy_stuck = true;
  flash_->SetFaults(f);
  std::vector<uint8_t> image = Pattern(16);
  prog_->LoadImageFromBuffer(image.data(), 16);
  EXPECT_EQ(prog_->Program(), 0u);
  EXPECT_EQ(port_->Reloads(), 1u);
  EXPECT_FALSE(bridge_->mapped());
}

// Whatever step fails, from the device access itself on, the configuration line goes high again.
TEST_P(EpcsTest, EveryOperationEndsTheDeviceAccessItBegan) {
  Build(cardsim::SpiNorFlash::kEpcs1);
  if (!Functional()) GTEST_SKIP() << "needs the device";
  struct Case {
    const char* name;
    uint32_t (LineBoundEpcs::*operation)();
    // True fails the device access itself; false lets it succeed, so the erase wait or the compare
    // fails later.
    bool refuse_enable;
  } cases[] = {
      {"Program", &LineBoundEpcs::Program, true},
      {"ProgramAndVerify", &LineBoundEpcs::ProgramAndVerify, true},
      {"Verify", &LineBoundEpcs::Verify, true},
      {"ReadToImage", &LineBoundEpcs::ReadToImage, true},
      {"ProgramAndVerify", &LineBoundEpcs::ProgramAndVerify, false},
      {"Verify", &LineBoundEpcs::Verify, false},
  };
  std::vector<uint8_t> image = Pattern(16);
  std::vector<uint8_t> back(cardsim::SpiNorFlash::EpcsSize(cardsim::SpiNorFlash::kEpcs1));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.refuse_enable ? " refused access" : " later step"));
    prog_->m_refuse_enable = c.refuse_enable;
    cardsim::SpiNorFlash::Faults f;
    f.busy_stuck = !c.refuse_enable;  // the erase never ends; a blank device differs from the image
    flash_->SetFaults(f);
    // A read fills the loaded buffer, so it gets one as large as the device.
    if (c.operation == &LineBoundEpcs::ReadToImage)
      prog_->LoadImageFromBuffer(back.data(), static_cast<uint32_t>(back.size()));
    else
      prog_->LoadImageFromBuffer(image.data(), 16);
    // The cases share one device and its count runs on, so each is held to one reload more than
    // before.
    const uint32_t reloads = port_->Reloads();
    EXPECT_EQ((prog_.get()->*c.operation)(), 0u);
    EXPECT_EQ(port_->Reloads(), reloads + 1);
    EXPECT_FALSE(bridge_->mapped());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EpcsTest, ::testing::Values(SdkMode::Inert, SdkMode::Functional), SdkModeName);

}  // namespace
