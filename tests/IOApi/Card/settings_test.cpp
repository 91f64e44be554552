/*
 * Checks how settings move between the caller, the chips or registers, and the EEPROM. A setter
 * normally programs the hardware and stores the value, and a getter or a restore later takes the
 * value from the store. The two sides can differ, since many settings have one byte of storage
 * while the register or chip call takes the value in its own way. Tests therefore look at the
 * stored byte, the register and the call log separately. Clearing m_uiStoreToEeprom turns the
 * storing off and leaves the rest of the call in place.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/IOApi/Card/board_support_fixture.h"

using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// EEPROM addresses by decoder. Decoder 0 has its own group at 66 to 69, and the others follow in
// steps of four from 176, so an address cannot be computed from decoder 0's by a fixed step.
constexpr uint32_t kContrast[4] = {67, 177, 181, 185};
constexpr uint32_t kBrightness[4] = {66, 176, 180, 184};
constexpr uint32_t kHue[4] = {69, 179, 183, 187};
constexpr uint32_t kSaturation[4] = {68, 178, 182, 186};

using SettingsTest = bstest::BoardSupportTest;

TEST_F(SettingsTest, RestoreDefaultStoresTheFactoryValues) {
  ASSERT_EQ(board->RestoreDefault(), 1u);
  for (uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(eeprom.Peek(kContrast[n]), 128);
    EXPECT_EQ(eeprom.Peek(kBrightness[n]), 128);
    EXPECT_EQ(eeprom.Peek(kHue[n]), 128);
    EXPECT_EQ(eeprom.Peek(kSaturation[n]), 128);
  }
  uint32_t v = 0;
  board->GetLinePhase(&v);
  EXPECT_EQ(v, 128u);
  board->GetFieldPhase(&v);
  EXPECT_EQ(v, 130u);
  EXPECT_EQ(eeprom.Peek(61), 50);   // chroma phase
  EXPECT_EQ(eeprom.Peek(64), 146);  // option 85
  EXPECT_EQ(eeprom.Peek(65), 1);    // option 87
  EXPECT_EQ(eeprom.Peek(56), 1);    // PAL
  EXPECT_EQ(eeprom.Peek(57), 1);    // sync: decoder 0
  EXPECT_EQ(eeprom.Peek(58), 0);    // source 0
  // The phases and option 85 must reach the registers as well as the store, with the same values.
  EXPECT_EQ(regs[0x24], 128u);
  EXPECT_EQ(regs[0x2C], 130u);
  EXPECT_EQ(regs[0x30], 146u);
  EXPECT_EQ(regs.Bit(0x10, 3), 1u);
  EXPECT_THAT(Of("E0"), Contains("SetChromaPhase(50)"));
}

TEST_F(SettingsTest, RestoreReplaysTheStoreAndSkipsAnotherChannelsOutputs) {
  // Channel 0's outputs at indices 0 and 2, channel 1's at index 1.
  ASSERT_EQ(board->SetVideoOutput(0, 0x01), 1u);
  ASSERT_EQ(board->SetVideoOutput(1, 0x12), 1u);
  ASSERT_EQ(board->SetAudioOutput(1, 0x22), 1u);
  // The key byte says which channel owns an output index. Writing it directly gives index 2 to
  // channel 0 without a selection being made.
  eeprom.Poke(211, 0);  // video key of index 2: channel 0
  // The code's own high digit picks the encoder: 0x33, stored for index 2, must select SDI on
  // encoder 3.
  eeprom.Poke(92, 0x33);
  eeprom.Poke(67, 77);
  // Drops the calls made while setting up, so that what follows comes from the restore alone.
  log.clear();
  // The restore goes through the setters; with storing off it must not write back what it has just
  // read.
  board->m_uiStoreToEeprom = 0;
  const uint32_t writes = Writes();
  ASSERT_EQ(board->RestoreBackedValue(), 1u);
  EXPECT_EQ(Writes(), writes);
  EXPECT_THAT(Of("E0"), Contains("SelectYcOutput"));
  EXPECT_THAT(Of("E3"), Contains("SelectSdiOutput"));
  // Encoder 1 may get other calls during the restore, but no output selection, because index 1
  // belongs to channel 1.
  EXPECT_THAT(Of("E1"), Each(Not(HasSubstr("Output"))));
  EXPECT_THAT(Of("O2"), IsEmpty());
  EXPECT_THAT(Of("D0"), Contains("SetContrast(77)"));
}

// A 24C16 whose byte at one address keeps its value whatever is written.
class StuckByte : public cardsim::I2cTarget {
 public:
  // The value to keep is read here, so the byte has to be poked before this object is made. The
  // inner chip is held by reference and must outlive it.
  StuckByte(cardsim::Eeprom24c16& inner, uint32_t address) : inner_(inner), address_(address) {
    value_ = inner.Peek(address);
  }
  bool OnAddress(uint8_t a) override { return inner_.OnAddress(a); }
  bool OnWrite(uint8_t b) override { return inner_.OnWrite(b); }
  uint8_t OnRead(bool ack) override { return inner_.OnRead(ack); }
  // The old value is put back after the inner chip has handled the stop condition, so that a write
  // it completes at that point is undone as well.
  void OnStop() override {
    inner_.OnStop();
    inner_.Poke(address_, value_);
  }

 private:
  cardsim::Eeprom24c16& inner_;
  uint32_t address_;
  uint8_t value_;
};

TEST_F(SettingsTest, ResetChannelSettingsVerifiesWhatItWrote) {
  // The cache flag is on beforehand and must be on again afterwards, whatever the reset does with
  // it in between.
  store->m_CacheEnabled = 1;
  ASSERT_EQ(board->ResetChannelSettings(), 1u);
  EXPECT_EQ(store->m_CacheEnabled, 1u);
  EXPECT_EQ(eeprom.Peek(239), 1);
  EXPECT_EQ(eeprom.Peek(97), 1);
  EXPECT_EQ(eeprom.Peek(98), 0);
  for (uint32_t a : {224u, 225u, 226u, 228u, 229u, 230u}) EXPECT_EQ(eeprom.Peek(a), 0) << a;

  // The flip byte does not take: the reset fails.
  eeprom.Poke(98, 0x55);
  StuckByte stuck(eeprom, 98);
  // A second bus carrying only the wrapped chip, so the stuck byte affects this store and not the
  // fixture's.
  cardsim::I2cBus other;
  other.Attach(&stuck);
  sdktest::TestGpioMaster master(other);
  iosdk::CBoardEeprom stuckStore(&master);
  stuckStore.m_WriteDevice = 0xA0;
  stuckStore.m_ReadDevice = 0xA0;
  board->m_pEeprom = &stuckStore;
  EXPECT_EQ(board->ResetChannelSettings(), 0u);
  // The replacement store is a local object, so the board must not still point to it when the test
  // ends.
  board->m_pEeprom = store.get();
}

TEST_F(SettingsTest, AutoStartFlag) {
  ASSERT_EQ(board->SetAutoStartFlag(1, 1), 1u);
  EXPECT_EQ(eeprom.Peek(123), 1);
  EXPECT_EQ(regs.Bit(0x10, 18), 1u);
  // Clearing the byte by hand makes a store visible: with the second argument 0 the flag is
  // applied but byte 123 stays 0.
  eeprom.Poke(123, 0);
  ASSERT_EQ(board->SetAutoStartFlag(1, 0), 1u);
  EXPECT_EQ(eeprom.Peek(123), 0);
}

TEST_F(SettingsTest, PictureSetters) {
  ASSERT_EQ(board->SetVideoInputHue(0, 0x1FF, 0, 0), 1u);
  EXPECT_EQ(eeprom.Peek(kHue[0]), 0xFF);
  ASSERT_EQ(board->SetVideoInputContrast(0, 0x1FF, 0, 0), 1u);
  EXPECT_EQ(eeprom.Peek(kContrast[0]), 0xFF);  // the store clamps 0x1FF
  // 0x1FF cannot tell clamping from cutting, since both give 255. 0x180 can: the store clamps it
  // to 255, while the decoder gets the low byte, 0x80 = 128.
  ASSERT_EQ(board->SetVideoInputContrast(0, 0x180, 0, 0), 1u);
  EXPECT_EQ(eeprom.Peek(kContrast[0]), 0xFF);
  EXPECT_THAT(Of("D0"), ElementsAre("SetHue(255)", "SetContrast(255)", "SetContrast(128)"));

  log.clear();
  // Component 2 is programmed into the decoder, but the answer is 0. With storing switched off
  // below, the same call answers 1, so the 0 comes from the storing step.
  EXPECT_EQ(board->SetVideoInputSaturationEx(1, 2, 100, 0, 0), 0u);
  EXPECT_THAT(log, ElementsAre("D1 SetSaturationEx(100,2)"));
  EXPECT_EQ(board->SetVideoInputSaturationEx(1, 1, 100, 0, 0), 1u);
  EXPECT_EQ(eeprom.Peek(193), 100);
  board->m_uiStoreToEeprom = 0;
  EXPECT_EQ(board->SetVideoInputSaturationEx(1, 2, 100, 0, 0), 1u);
  board->m_uiStoreToEeprom = 1;

  // An absent decoder: 1, nothing programmed or stored.
  Build({.decoders = 2});
  eeprom.Poke(kBrightness[3], 0xEE);
  EXPECT_EQ(board->SetVideoInputBrightness(3, 10, 0, 0), 1u);
  EXPECT_EQ(board->SetVideoInputSaturation(2, 10, 0), 1u);
  EXPECT_EQ(eeprom.Peek(kBrightness[3]), 0xEE);
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(SettingsTest, PictureGettersResults) {
  Build({});
  // Without a store the getters do not agree: contrast and saturation component 2 answer 0, the
  // others 1. In each case v keeps its 7, so a result of 1 does not prove that a value was read.
  board->m_pEeprom = nullptr;
  uint32_t v = 7;
  EXPECT_EQ(board->GetVideoInputContrast(0, &v, 0), 0u);
  EXPECT_EQ(board->GetVideoInputBrightness(0, &v, 0), 1u);
  EXPECT_EQ(board->GetVideoInputHue(0, &v, 0), 1u);
  EXPECT_EQ(board->GetVideoInputSaturation(0, &v), 1u);
  EXPECT_EQ(board->GetVideoInputSaturationEx(0, 1, &v, 0), 1u);
  EXPECT_EQ(board->GetVideoInputSaturationEx(0, 2, &v, 0), 0u);
  EXPECT_EQ(v, 7u);
  board->m_pEeprom = store.get();
  eeprom.Poke(kContrast[2], 33);
  EXPECT_EQ(board->GetVideoInputContrast(2, &v, 0), 1u);
  EXPECT_EQ(v, 33u);
}

TEST_F(SettingsTest, PhasesAreStoredBeforeTheRegister) {
  ASSERT_EQ(board->SetLinePhase(300), 1u);
  EXPECT_EQ(regs[0x24], 300u);
  uint32_t v = 0;
  board->GetLinePhase(&v);
  // The register took the full 300, but the getter reads the store, where the value was clamped to
  // 255.
  EXPECT_EQ(v, 255u);  // this store keeps one byte
  // Any nonzero value counts as on: 5 is stored as 1 and sets bit 3.
  ASSERT_EQ(board->SetCgOption87(5), 1u);
  EXPECT_EQ(eeprom.Peek(65), 1);
  EXPECT_EQ(regs.Bit(0x10, 3), 1u);
  ASSERT_EQ(board->SetCgOption87(0), 1u);
  EXPECT_EQ(regs.Bit(0x10, 3), 0u);

  // No encoder 0: the chroma phase is still stored.
  Build({.encoders = 0});
  EXPECT_EQ(board->SetChromaPhase(77), 1u);
  EXPECT_EQ(eeprom.Peek(61), 77);
}

TEST_F(SettingsTest, ColorGamut) {
  iosdk::ColorGamutRecord record = {0, 0, 0x21, 2};
  // Without the HDMI input of decoder 0 chosen manually: mode 1, nothing stored.
  const uint32_t writes = Writes();
  ASSERT_EQ(board->SetColorGamut(&record, 0, 0), 1u);
  EXPECT_EQ(Writes(), writes);
  EXPECT_THAT(log, ElementsAre("D0 SetColorSpace(1,33)"));

  // Code 5 is kind 5 on decoder 0, the manual choice that the gamut setting asks for before it
  // uses the range and stores anything.
  board->m_aManualVideoSources = 5;
  struct Case {
    uint32_t cardType, fpgaVersion, range, pixel, result;
    const char* call;
  };
  // Range 0 lets the pixel format decide, and that rule depends on the card type. For 0x7060 range
  // 3 also depends on the FPGA version: 0x7043D falls back to 1, and 0x7043E is the first in the
  // table to pass 3 on. The second number in each call is 0x21 in decimal.
  const Case cases[] = {
      {0x5000, 0, 2, 0, 1, "D0 SetColorSpace(2,33)"},
      {0x5000, 0, 3, 0, 0, nullptr},                     // range 3 refused
      {0x5000, 0, 0, 0, 1, "D0 SetColorSpace(1,33)"},
      {0x5000, 0, 0, 7, 1, "D0 SetColorSpace(3,33)"},    // RGB24 by the pixel-format rule
      {0x7060, 0x7043D, 3, 0, 1, "D0 SetColorSpace(1,33)"},
      {0x7060, 0x7043E, 3, 0, 1, "D0 SetColorSpace(3,33)"},
      {0x7060, 0x7043E, 0, 2, 1, "D0 SetColorSpace(3,33)"},
      {0x7060, 0x7043E, 0, 0, 1, "D0 SetColorSpace(1,33)"},
      {0x7060, 0x7043E, 0, 5, 1, "D0 SetColorSpace(0,33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cardType << " " << c.fpgaVersion << " " << c.range);
    log.clear();
    board->m_uiCardType = c.cardType;
    board->m_uiFpgaVersion = c.fpgaVersion;
    record = {0, 0, 0x21, c.range};
    EXPECT_EQ(board->SetColorGamut(&record, c.pixel, 0), c.result);
    if (c.call) {
      EXPECT_THAT(log, ElementsAre(c.call));
    } else {
      EXPECT_THAT(log, IsEmpty());
    }
  }
  // Stored value and range of decoder 0, read back over the chip's.
  EXPECT_EQ(eeprom.Peek(102), 0x21);
  EXPECT_EQ(eeprom.Peek(101), 0);
  // The nines must be replaced by the stored value and range; the leading 0 selects decoder 0.
  iosdk::ColorGamutRecord read = {0, 9, 9, 9};
  ASSERT_EQ(board->GetColorGamut(&read), 1u);
  EXPECT_EQ(read.uiValue, 0x21u);
  EXPECT_EQ(read.uiRangeMode, 0u);
}

// The getter starts from the chip's settings and replaces a word only if its stored byte is not
// 255. Here enable 1 and kind 4 come from the chip, while the stored 12 takes the place of the
// chip's 9 in both value and value2.
TEST_F(SettingsTest, DecoderOptionKeepsTheChipsWordsWhereTheStoreHoldsNone) {
  decoders[1]->eq = {1, 4, 1, 9, 9};
  // Channel block 1: words 0 and 1 unset (255), word 3 stored as 12.
  eeprom.Poke(256 + 103, 255);
  eeprom.Poke(256 + 104, 255);
  eeprom.Poke(256 + 105, 12);
  // The third member is the channel. Channel 1's bytes lie 256 above the base addresses 103 to
  // 105.
  iosdk::EqSettings record = {0, 0, 1, 0, 0};
  ASSERT_EQ(board->GetDecoderOption(&record), 1u);
  EXPECT_EQ(record.enable, 1u);
  EXPECT_EQ(record.kind, 4u);
  EXPECT_EQ(record.value, 12u);
  EXPECT_EQ(record.value2, 12u);

  iosdk::EqSettings set = {1, 3, 1, 40, 0};
  ASSERT_EQ(board->SetDecoderOption(&set), 1u);
  EXPECT_THAT(Of("D1"), ElementsAre("SetEq(1,3,40)"));
  EXPECT_EQ(eeprom.Peek(256 + 103), 1);
  EXPECT_EQ(eeprom.Peek(256 + 104), 3);
  EXPECT_EQ(eeprom.Peek(256 + 105), 40);

  Build({.decoders = 1});
  set.channel = 2;
  // An absent decoder is not an error: the answer is 1 and no chip is called.
  EXPECT_EQ(board->SetDecoderOption(&set), 1u);
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(SettingsTest, PinSignatureAndStoredOnlySettings) {
  iosdk::PinSettingRequest pin = {1, 1, 0, 1, 6};
  ASSERT_EQ(board->AccessPinSetting(&pin), 1u);
  EXPECT_EQ(eeprom.Peek(229), 6);
  iosdk::CapturePinSettingRequest capture = {2, 1, 0, 3};
  ASSERT_EQ(board->AccessCapturePinSetting(&capture), 1u);
  EXPECT_EQ(eeprom.Peek(226), 3);
  // A 0 in the second member turns the request into a read, which fills value with the 6 stored
  // above.
  pin = {1, 0, 0, 1, 0};
  ASSERT_EQ(board->AccessPinSetting(&pin), 1u);
  EXPECT_EQ(pin.value, 6);
  pin.uiKind = 3;
  EXPECT_EQ(board->AccessPinSetting(&pin), 0u);

  ASSERT_EQ(board->SetSignatureWord(0x12345678), 1u);
  // The word is stored low byte first over four addresses, 0x78 at 136 up to 0x12 at 139.
  EXPECT_EQ(eeprom.Peek(136), 0x78);
  EXPECT_EQ(eeprom.Peek(139), 0x12);
  uint32_t word = 0;
  ASSERT_EQ(board->GetSignatureWord(&word), 1u);
  EXPECT_EQ(word, 0x12345678u);

  // 3000 does not fit in one byte, so reading it back whole shows that the delay is stored wider
  // than the line phase.
  ASSERT_EQ(board->SetAudioDelay(1, 3000), 1u);
  uint32_t delay = 0;
  ASSERT_EQ(board->GetAudioDelay(1, &delay), 1u);
  EXPECT_EQ(delay, 3000u);
  ASSERT_EQ(board->SetStoredLoopBackMode(2, 1), 1u);
  uint32_t loop = 0;
  // The loop-back mode and this getter share one stored byte per channel, so the mode set above is
  // read back here.
  ASSERT_EQ(board->GetStoredByte104(2, &loop), 1u);
  EXPECT_EQ(loop, 1u);

  board->m_uiStoreToEeprom = 0;
  const uint32_t writes = Writes();
  board->SetAudioDelay(0, 5);
  board->SetStoredOutputSyncType(0, 2);
  board->SetDdcStillFrame(0, 1);
  EXPECT_EQ(Writes(), writes);
}

}  // namespace
