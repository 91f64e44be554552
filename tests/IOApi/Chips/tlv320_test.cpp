// The TLV320 codec driver against its register-file model.
#include <gtest/gtest.h>

#include "CardSim/Chips/Tlv320.h"
#include "IOApi/Chips/CTlv320.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"

namespace {

class Tlv320Test : public ChipBusTest {
 protected:
  void SetUp() override {
    bus_.Attach(&chip_);
    codec_ = new iosdk::CTlv320(&a7_);
  }
  void TearDown() override {
    delete codec_;
    ChipBusTest::TearDown();
  }
  cardsim::Tlv320 chip_;
  iosdk::CTlv320* codec_ = nullptr;
};

TEST_F(Tlv320Test, SourceKindTwoLoadsTheSecondTable) {
  const int64_t start = Now();
  EXPECT_EQ(codec_->SetSource(0), 1u);
  EXPECT_GE(ElapsedMs(start), 11 * 0.9);
  EXPECT_EQ(chip_.Writes(), 11u);
  EXPECT_EQ(chip_.Peek(0x11), 0x1F);
  EXPECT_EQ(chip_.Peek(0x24), 0xCC);
  EXPECT_EQ(codec_->SetSource(2), 1u);
  EXPECT_EQ(chip_.Peek(0x11), 0xFF);
  EXPECT_EQ(chip_.Peek(0x13), 0x0C);
}

TEST_F(Tlv320Test, RegTestRestoresTheTestRegisterOnEveryExit) {
  codec_->Initial();
  EXPECT_EQ(codec_->RegTest(), 1u);
  EXPECT_EQ(chip_.Peek(0x09), 0x20);
  chip_.StickBits(0x09, 0x01, 0x00);
  EXPECT_EQ(codec_->RegTest(), 0u);
  EXPECT_EQ(chip_.Peek(0x09), 0x20);
  uint32_t value = 0xAB00;
  EXPECT_EQ(codec_->ReadRegister(0x24, &value), 1u);
  EXPECT_EQ(value, 0xABCCu);
}

}  // namespace
