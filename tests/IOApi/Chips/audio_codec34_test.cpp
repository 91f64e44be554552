// The WM8731 codec driver against its write-only model.
#include <gtest/gtest.h>

#include "CardSim/Chips/AudioCodec34.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"

namespace {

class AudioCodec34Test : public ChipBusTest {
 protected:
  void SetUp() override { bus_.Attach(&chip_); }
  cardsim::AudioCodec34 chip_{[] { return kernelsim::now(); }};
};

TEST_F(AudioCodec34Test, InitialWritesNineRowsWithTheResetPause) {
  auto* codec = new iosdk::CAudioCodec34(&a7_);
  codec->Initial();
  const struct {
    uint8_t reg;
    uint16_t value;
  } expected[] = {{0x0F, 0x00}, {0x00, 0x17}, {0x01, 0x17}, {0x04, 0x08}, {0x05, 0x06},
                  {0x06, 0x00}, {0x07, 0x0A}, {0x08, 0x00}, {0x09, 0x01}};
  ASSERT_EQ(chip_.Writes().size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(chip_.Writes()[i].reg, expected[i].reg) << i;
    EXPECT_EQ(chip_.Writes()[i].value, expected[i].value) << i;
  }
  EXPECT_GE(chip_.Writes()[1].time - chip_.Writes()[0].time, 100 * 10000);
  EXPECT_GE(chip_.Writes()[2].time - chip_.Writes()[1].time, 9000);
  chip_.ClearWrites();
  EXPECT_EQ(codec->SetSource(3), 1u);
  EXPECT_EQ(chip_.Writes().size(), 9u);
  delete codec;
}

TEST_F(AudioCodec34Test, RegisterAccess) {
  auto* codec = new iosdk::CAudioCodec34(&a7_);
  uint32_t value = 0x1234;
  EXPECT_EQ(codec->ReadRegister(0x12, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(codec->WriteRegister(0x12, 0x101), 1u);
  ASSERT_EQ(chip_.Writes().size(), 1u);
  EXPECT_EQ(chip_.Writes()[0].reg, 0x09);
  EXPECT_EQ(chip_.Writes()[0].value, 0x01);
  EXPECT_EQ(codec->RegTest(), 1u);
  delete codec;
  auto* unbound = new iosdk::CAudioCodec34(nullptr);
  EXPECT_EQ(unbound->WriteRegister(0x12, 1), 0u);
  delete unbound;
}

}  // namespace
