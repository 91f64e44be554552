// The CS4265 driver against the codec model of the 0x6000 row through IIC_Oper (both engines), and
// through CA7Iic on a Grabix row: the six-row table, register access and the self-tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CardSim/Chips/Cs4265.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CCs4265.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Chips/xilinx_chip_fixture.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using cardsim::Cs4265;
using iosdk::CCs4265;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

const Rows kInitial = {{0x02, 0x0F}, {0x03, 0x10}, {0x04, 0x10}, {0x05, 0x00}, {0x06, 0x00}, {0x02, 0x00}};

Rows Written(const Cs4265& chip) {
  Rows rows;
  for (const Cs4265::Write& w : chip.Writes()) rows.push_back({w.reg, w.value});
  return rows;
}

class Cs4265Test : public chiptest::XilinxChipTest {
 protected:
  Cs4265& Chip() { return *card_->Chip<Cs4265>(); }
};

TEST_P(Cs4265Test, EveryInitialWritesTheSixRowsAndPowersUp) {
  CCs4265 codec(iic_);
  EXPECT_TRUE(Chip().Silent());  // powered down until programmed
  codec.Initial();
  codec.Initial();
  Rows twice = kInitial;
  twice.insert(twice.end(), kInitial.begin(), kInitial.end());
  EXPECT_EQ(Written(Chip()), twice);
  EXPECT_EQ(Chip().Peek(0x02), 0x00);
  EXPECT_FALSE(Chip().Silent());
}

TEST_P(Cs4265Test, RegisterAccessSendsTheLowByte) {
  CCs4265 codec(iic_);
  Chip().Poke(0x00, 0xC4);
  uint32_t value = 0xFFFFFFFF;
  EXPECT_EQ(codec.ReadRegister(0x100, &value), 1u);
  EXPECT_EQ(value, 0xC4u);
  EXPECT_EQ(codec.WriteRegister(0x105, 0x1234), 1u);
  EXPECT_EQ(Chip().Peek(0x05), 0x34);
}

TEST_P(Cs4265Test, SelfTestsKeepThePowerRegister) {
  CCs4265 codec(iic_);
  codec.Initial();
  Chip().Poke(0x03, 0x10);
  EXPECT_EQ(codec.RegTest(), 1u);
  EXPECT_EQ(Chip().Peek(0x03), 0x10);
  iosdk::CString text;
  CCs4265::s_test_value = 0x101;  // only the low byte is written
  EXPECT_EQ(codec.RegLogTest(1, text), 1u);
  EXPECT_EQ(CCs4265::s_test_value, 0x102u);
  EXPECT_EQ(Chip().Peek(0x02), 0x00);  // audio stays on
  EXPECT_FALSE(Chip().Writes().empty());
  bool tested = false;
  for (const Cs4265::Write& w : Chip().Writes()) tested |= w.reg == 0x02 && w.value == 0x01;
  EXPECT_TRUE(tested);

  // The model refuses data bytes: a mismatch.
  Chip().NakDataAfter(0);
  EXPECT_EQ(codec.RegLogTest(0, text), 1u);
  EXPECT_EQ(CCs4265::s_test_value, 0x103u);
  EXPECT_EQ(codec.RegLogTest(1, text), 0u);
  EXPECT_EQ(CCs4265::s_test_value, 0x103u);
  EXPECT_EQ(codec.RegTest(), 0u);
  EXPECT_EQ(Chip().Peek(0x02), 0x00);
  EXPECT_EQ(Chip().Peek(0x03), 0x10);
}

// An analog board input's audio passes the codec: silence while it is powered down, the source's
// tone once Initial has powered it up, silence again after a power-down write.
TEST_P(Cs4265Test, AnalogAudioIsSilentWhilePoweredDown) {
  delete iic_;
  Close();
  inputs_ = {{cardsim::XilinxFpgaModel::InputKind::Analog, 0, 0}};
  Open(GetParam());
  iic_ = new iosdk::IIC_Oper(fpga_, 0);
  // The one input, selected at power-on, is source 0.
  card_->Rings()->SetInput(0, true);
  ASSERT_TRUE(card_->Rings()->SetMode(0, 1));
  constexpr uint64_t kBase = 0x4F1A000, kBlock = cardsim::SignalSource::kAudioBlockBytes;
  constexpr int64_t kPeriod = cardsim::SignalSource::kAudioPeriod;
  ASSERT_TRUE(card_->Memory().Fill(kBase, 0xEE, 8 * 30720));
  // Block n lies in slot n: all zeros, or the tone of block n.
  auto block = [&](uint32_t n) {
    std::vector<uint8_t> data(kBlock);
    EXPECT_TRUE(card_->Memory().Read(kBase + n * 30720, data.data(), data.size()));
    return data;
  };
  auto tone = [&](uint32_t n) {
    const std::vector<uint8_t> data = block(n);
    for (uint32_t i : {0u, 1u, 1919u}) {
      const uint8_t* f = &data[i * 16];
      const uint64_t index = uint64_t(n) * cardsim::SignalSource::kAudioFrames + i;
      if (int16_t(f[0] << 8 | f[1]) != cardsim::SignalSource::AudioSample(0, index)) return false;
      if (int16_t(f[4] << 8 | f[5]) != cardsim::SignalSource::AudioSample(1, index)) return false;
    }
    return true;
  };
  const std::vector<uint8_t> silence(kBlock, 0);

  ASSERT_EQ(fpga_->StartAudioCapture(0), 1u);
  kernelsim::advance(2 * kPeriod + kPeriod / 4);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(0), 0u);
  EXPECT_TRUE(block(0) == silence);
  EXPECT_TRUE(block(1) == silence);
  CCs4265 codec(iic_);
  codec.Initial();
  kernelsim::advance(kPeriod);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(0), 0u);
  EXPECT_TRUE(tone(2));
  EXPECT_EQ(codec.WriteRegister(0x02, 0x01), 1u);
  kernelsim::advance(kPeriod);
  EXPECT_EQ(fpga_->IsAudioCaptureBufferEmpty(0), 0u);
  EXPECT_TRUE(block(3) == silence);
}

XILINX_CHIP_ENGINES(Cs4265Test);

class Cs4265A7Test : public a7test::A7FpgaTest {};

TEST_F(Cs4265A7Test, ProgramsOverTheA7Master) {
  Open("grabix");
  Cs4265 chip;
  card_->I2c().Attach(&chip);
  auto* iic = new iosdk::CA7Iic(fpga_);
  auto* codec = new CCs4265(iic);
  codec->Initial();
  EXPECT_EQ(Written(chip), kInitial);
  uint32_t value = 0;
  EXPECT_EQ(codec->ReadRegister(0x04, &value), 1u);
  EXPECT_EQ(value, 0x10u);
  delete codec;
  delete iic;
  card_->I2c().Detach(&chip);
}

TEST(Cs4265NoBus, WritesNothingAndReadsZero) {
  CCs4265 codec(static_cast<iosdk::IIC_Oper*>(nullptr));
  uint32_t value = 0x55;
  EXPECT_EQ(codec.ReadRegister(0x02, &value), 1u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(codec.WriteRegister(0x02, 1), 1u);
}

}  // namespace
