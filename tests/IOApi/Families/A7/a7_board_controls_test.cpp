// A7 board support: the picture paths and their store indexes, relays, self-tests, the register
// pass-through, the flash command record and the forwarders to the FPGA register map.
#include <gtest/gtest.h>

#include <cstring>

#include "CardSim/Families/A7/A7FpgaModel.h"
#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Bus/CA7Iic.h"
#include "tests/IOApi/Families/A7/a7_board_fixture.h"

namespace {

using a7bstest::A7BoardTest;

// Checks the board support's controls by what they leave in registers, in the store and in the
// chip doubles. For the picture controls, FPGA version and card type decide whether a value goes
// to the FPGA under the channel number or to a decoder under the decoder number, and the store
// index follows that choice. Tests therefore build the board with a chosen version before they
// install doubles. The rest cover relays, chip access, memory transfers and calls that end in a
// single register bit, including the refusals.
constexpr uint32_t kPictureBC = 0x51F8;  // channel 0's brightness/contrast word

class A7BoardControlsTest : public A7BoardTest {
 protected:
  uint32_t Stored(uint32_t index) {
    uint32_t v = 0;
    eeprom_->GetContrast(index, &v);
    return v;
  }
};

// The arguments are decoder 2, value, channel 0 and a selector flag. On the FPGA path the decoder
// number is ignored and the value is stored at index 0. With card type 0x7060 and the flag at 1,
// the same decoder number is used for both the chip and the store index.
TEST_F(A7BoardControlsTest, PictureControlsTakeTheFpgaPathFrom7030AAndStoreUnderTheChannel) {
  Build("grabix", 0x7030A);
  bstest::DecoderDouble d2(log_, 2);
  bs_->m_pDecoders[2] = &d2;
  const uint32_t before = Peek(kPictureBC);
  ASSERT_EQ(bs_->SetVideoInputContrast(2, 140, 0, 0), 1u);
  EXPECT_NE(Peek(kPictureBC), before);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Stored(0), 140u);
  EXPECT_NE(Stored(2), 140u);
  uint32_t v = 0;
  EXPECT_EQ(bs_->GetVideoInputContrast(2, &v, 0), 1u);
  EXPECT_EQ(v, 140u);

  // The types whose flag selects the decoder: decoder 2 and index 2.
  bs_->m_uiCardType = 0x7060;
  const uint32_t fpga = Peek(kPictureBC);
  ASSERT_EQ(bs_->SetVideoInputContrast(2, 150, 0, 1), 1u);
  EXPECT_EQ(Peek(kPictureBC), fpga);
  EXPECT_EQ(log_, bstest::Log{"D2 SetContrast(150)"});
  EXPECT_EQ(Stored(2), 150u);
  EXPECT_EQ(Stored(0), 140u);

  // A channel past the four FPGA channels is refused.
  EXPECT_EQ(bs_->SetVideoInputContrast(0, 99, 4, 0), 0u);
}

TEST_F(A7BoardControlsTest, OlderFpgasUseTheDecodersAndTheirNumbers) {
  Build("grabix", 0x702FF);
  // Decoder 2 absent: 1, nothing stored.
  const uint32_t before = Stored(2);
  EXPECT_EQ(bs_->SetVideoInputContrast(2, 77, 0, 0), 1u);
  EXPECT_EQ(Stored(2), before);

  bstest::DecoderDouble d1(log_, 1);
  bs_->m_pDecoders[1] = &d1;
  // The decoder is still called, as the two entries in the log show; the 0 comes from the storing
  // step. With storing off the same call returns 1.
  EXPECT_EQ(bs_->SetVideoInputSaturationEx(1, 2, 60, 0, 0), 0u);  // component 2 with the store flag
  bs_->m_uiStoreToEeprom = 0;
  EXPECT_EQ(bs_->SetVideoInputSaturationEx(1, 2, 60, 0, 0), 1u);
  EXPECT_EQ(log_, (bstest::Log{"D1 SetSaturationEx(60,2)", "D1 SetSaturationEx(60,2)"}));

  uint32_t v = 0;
  EXPECT_EQ(bs_->GetVideoInputSaturationEx(1, 2, &v, 0), 0u);
}

TEST_F(A7BoardControlsTest, SaturationExOnTheFpgaPathStoresComponentZeroOfTheChannel) {
  Build("grabix", 0x70449);
  // Decoder 3, component 1, value 90, channel 1. The value lands at channel 1, component 0, so
  // neither the decoder nor the component number reaches the store.
  ASSERT_EQ(bs_->SetVideoInputSaturationEx(3, 1, 90, 1, 0), 1u);
  uint32_t v = 0;
  eeprom_->GetSaturation(1, 0, &v);
  EXPECT_EQ(v, 90u);
  EXPECT_EQ(bs_->GetVideoInputSaturationEx(3, 7, &v, 1), 1u);  // the component becomes 0
  EXPECT_EQ(v, 90u);
}

TEST_F(A7BoardControlsTest, RelaysRememberChannelsWithoutABitAndRefuseChannelFour) {
  Build();
  const uint32_t control = 0x6004;
  ASSERT_EQ(bs_->SetRelay(0, 1), 1u);
  // Channel 0 drives bit 4 of the control word and channel 1 drives bit 5.
  EXPECT_EQ(Peek(control) & (1u << 4), 1u << 4);
  ASSERT_EQ(bs_->SetRelay(1, 1), 1u);
  EXPECT_EQ(Peek(control) & (1u << 5), 1u << 5);
  const uint32_t word = Peek(control);
  // Channel 3 has no bit in this word, so the call succeeds without changing it, and the state
  // read back below comes from memory. Channel 4, or a state other than 0 and 1, is refused.
  EXPECT_EQ(bs_->SetRelay(3, 1), 1u);
  EXPECT_EQ(Peek(control), word);
  uint32_t state = 0;
  EXPECT_EQ(bs_->GetVideoRelay(3, &state), 1u);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(bs_->SetRelay(4, 1), 0u);
  EXPECT_EQ(bs_->SetRelay(0, 2), 0u);
  EXPECT_EQ(bs_->SetRelay(0, 0), 1u);
  EXPECT_EQ(Peek(control) & (1u << 4), 0u);
}

TEST_F(A7BoardControlsTest, ChipIicTestCountsEveryPartAndComponents) {
  Build();
  bstest::DecoderDouble d0(log_, 0);
  bstest::EncoderDouble e1(log_, 1);
  bstest::AudioInDouble a1(log_, 1);
  bs_->m_pDecoders[0] = &d0;
  bs_->m_pEncoders[1] = &e1;
  bs_->m_pAudioInputs[1] = &a1;
  EXPECT_EQ(bs_->TestChipIic(), 1u);
  // A single failing part turns the whole result to 0 and is named in the log. The earlier decoder
  // test still runs, so each run logs both chips.
  e1.passes = 0;
  EXPECT_EQ(bs_->TestChipIic(), 0u);
  EXPECT_EQ(Logged("Video Encoder 1 IIC Test Error!"), 1u);
  EXPECT_EQ(log_, (bstest::Log{"D0 RegTest", "E1 RegTest", "D0 RegTest", "E1 RegTest"}));
}

TEST_F(A7BoardControlsTest, RegisterPassThroughTargets) {
  Build();
  // The card's own I2C master, through the FPGA's I2C engine.
  iosdk::CA7Iic iic(fpga_);
  bs_->m_pIic = &iic;
  auto& sensor = Model().Sensor();
  // The sensor and the decoder hold different values in register 0x10, so the result shows which
  // of them answered.
  sensor.Poke(0x10, 0x5A);
  bstest::DecoderDouble d0(log_, 0);
  d0.registers[0x10] = 0x11;
  bs_->m_pDecoders[0] = &d0;

  // 128 at 0x92 reads the sensor even with decoder 0 present; at another address decoder 0.
  iosdk::ChipRegisterRequest r = {128, 0x10, 0, 0, 0x92};
  ASSERT_EQ(bs_->ChipRegisterAccess(&r, sizeof(r)), 1u);
  EXPECT_EQ(r.uiResult, 0x5Au);
  r = {128, 0x10, 0, 0, 0x40};
  ASSERT_EQ(bs_->ChipRegisterAccess(&r, sizeof(r)), 1u);
  EXPECT_EQ(r.uiResult, 0x11u);

  // 209 writes one byte, waits 5 ms and reads it back.
  const int64_t start = kernelsim::now();
  r = {209, 0x03, 0x77, 0, 0x92};
  ASSERT_EQ(bs_->ChipRegisterAccess(&r, sizeof(r)), 1u);
  EXPECT_GE(kernelsim::now() - start, 5 * kMs);
  EXPECT_EQ(sensor.Peek(0x03), 0x77u);
  EXPECT_EQ(r.uiResult, 0x77u);

  // 161 writes a card register and reads it back.
  r = {161, 0x6048, 0x1234, 0, 0};
  ASSERT_EQ(bs_->ChipRegisterAccess(&r, sizeof(r)), 1u);
  EXPECT_EQ(Peek(0x6048), 0x1234u);
  EXPECT_EQ(r.uiResult, 0x1234u);

  // Absent chips and unknown targets: 0, nothing done.
  for (uint32_t target : {12u, 1u, 16u, 176u, 177u, 200u}) {
    // 0xDEAD marks the result field, so a refused request can be seen to leave it alone.
    r = {target, 0, 0, 0xDEAD, 0};
    EXPECT_EQ(bs_->ChipRegisterAccess(&r, sizeof(r)), 0u) << target;
    EXPECT_EQ(r.uiResult, 0xDEADu) << target;
  }
}

TEST_F(A7BoardControlsTest, FlashCommandRecordIsRefusedWithoutABuffer) {
  Build();
  iosdk::FlashCommandRecord record = {1, 0, 0, 16, 0};
  EXPECT_EQ(bs_->ExecuteFlashCommand(&record), 0u);  // no programmer
  EXPECT_EQ(bs_->ExecuteFlashCommand(nullptr), 0u);
  uint32_t address = 0;
  EXPECT_EQ(bs_->SPIRead(nullptr, &address), 0u);
}

TEST_F(A7BoardControlsTest, CardMemoryTransfersAreTheA7sThroughTheRootBoardSupport) {
  Build();
  // Calling through the root type shows that the A7 versions are reached by virtual dispatch.
  iosdk::CBoardSupport& base = *bs_;
  // The root answers 1 to all of these; the A7 branch refuses an engine it lacks and a missing buffer.
  EXPECT_EQ(base.StartDmaWrite(9, 0, 0, 0x1000, 16), 0u);
  EXPECT_EQ(base.StartDmaRead(9, 0, 0, 0x1000, 16), 0u);
  EXPECT_EQ(base.DmaWrite(nullptr, 0, 0, 16), 0u);
  EXPECT_EQ(base.DmaRead(nullptr, 0, 0, 16), 0u);
  EXPECT_TRUE(card_->Registers().Log().empty());
  EXPECT_EQ(base.StartDmaWrite(1, 1, 0, 0x1000, 16), 1u);
  EXPECT_FALSE(card_->Registers().Log().empty()) << "the engine was programmed";
}

TEST_F(A7BoardControlsTest, LinkStatusFromFpga70310) {
  // 0x70310 is the first version that answers. One below it, the call returns 0 and the record
  // keeps its 9s.
  for (uint32_t version : {0x70310u, 0x7030Fu}) {
    Build("grabix", version);
    // The upper digit of 0x42 comes back as 4 in the second word, and the lower digit 2 is
    // reported as 5.0 in the first.
    Poke(0x6070, 0x42);
    uint32_t record[2] = {9, 9};
    const uint32_t result = bs_->ReservedFunction157(record);
    if (version == 0x7030F) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(record[0], 9u);
      continue;
    }
    ASSERT_EQ(result, 1u);
    float speed = 0;
    // The first word carries the bits of a float, so they are copied rather than converted as a
    // number.
    std::memcpy(&speed, &record[0], 4);
    EXPECT_EQ(speed, 5.0f);
    EXPECT_EQ(record[1], 4u);
  }
}

TEST_F(A7BoardControlsTest, ForwardersReachTheirRegisters) {
  Build();
  uint32_t word = 0;
  Poke(0x3018, 0xABCD);
  ASSERT_EQ(bs_->GetFpgaStatusWord(&word), 1u);
  EXPECT_EQ(word, 0xABCDu);
  // The word is also kept in the member, besides being returned to the caller.
  EXPECT_EQ(bs_->m_ulFpgaStatusWord, 0xABCDu);

  bs_->SetChannelEnableA(1, 1);
  // Channel registers lie 0x200 apart, so channel 1's enable bit is in 0x2200, just as its capture
  // mode bit is in 0x5200 below.
  EXPECT_EQ(Peek(0x2200) & 1u, 1u);
  bs_->SetChannelEnableA(1, 0);
  EXPECT_EQ(Peek(0x2200) & 1u, 0u);

  uint32_t status = 0;
  fpga_->ReadRegister(0x6008, &status);
  // Two status bits of the same register: bit 0 here and bit 4 in the next call.
  EXPECT_EQ(bs_->ForwardFpga33(), status & 1u);
  EXPECT_EQ(bs_->ForwardChip55(), (status >> 4) & 1u);

  bs_->SetCaptureModeRegister(1, 1);
  EXPECT_EQ(Peek(0x5200) & 4u, 4u);
  bs_->SetPlaybackModeRegister(0, 1);
  EXPECT_EQ(Peek(0x3000) & 8u, 8u);

  bs_->ReservedFunction190(1);
  EXPECT_EQ(Peek(0x6074) >> 31, 1u);
  EXPECT_EQ(bs_->ReservedFunction191(1, 1), 0u);

  uint32_t window[5] = {0, 1, 0, 1000, 1000};
  EXPECT_EQ(bs_->ReservedFunction200(window), 0u);  // 2000 pixels
  // The first word is the channel, and 4 is out of range.
  uint32_t far[5] = {4, 1, 0, 0, 100};
  EXPECT_EQ(bs_->ReservedFunction200(far), 0u);

  uint32_t count = 9;
  EXPECT_EQ(bs_->BoardFunction206(4, &count), 0u);
  EXPECT_EQ(bs_->BoardFunction206(0, &count), 1u);

  ASSERT_EQ(bs_->WriteRegister1034(), 1u);
  EXPECT_EQ(Peek(0x1034), 0x7000u);
}

TEST_F(A7BoardControlsTest, AioDefaultsSetTheNeutralPictureOfEveryCaptureChannel) {
  Build("grabix", 0x70449, 2, 1);
  iosdk::CA7AioBoardSupport aio(0, device_, fpga_, locks_, eeprom_, nullptr, 2, 1, iic_.get());
  uint32_t v = 0;
  aio.GetFpgaVersion(&v);
  for (uint32_t c = 0; c < 2; ++c) {
    // 50 differs from the neutral 128, so the checks can pass only if RestoreDefault writes all
    // three values for both capture channels.
    eeprom_->SetContrast(c, 50);
    eeprom_->SetHue(c, 50);
    eeprom_->SetSaturation(c, 0, 50);
  }
  ASSERT_EQ(aio.RestoreDefault(), 1u);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(Stored(c), 128u) << c;
    eeprom_->GetHue(c, &v);
    EXPECT_EQ(v, 128u) << c;
    eeprom_->GetSaturation(c, 0, &v);
    EXPECT_EQ(v, 128u) << c;
  }
}

}  // namespace
