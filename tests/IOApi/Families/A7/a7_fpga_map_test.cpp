// The A7 register map's control, routing and picture operations on a simulated A7 card.
#include <gtest/gtest.h>

#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace a7test {
namespace {

// Calls the register map's operations on a simulated card and compares the raw register words they
// leave, read with Peek, against worked values. The FPGA version given to Open matters throughout:
// Open reads it back through the map, and it decides which register layout and which number
// formats the setters use, with 0x702FF taking the older layout. Channel registers of the current
// layout repeat every 0x200 bytes, so an expected address also shows which channel was reached. A
// test that needs several cards calls Close between them, because Open overwrites its raw object
// pointers without releasing them.
constexpr uint32_t kGlobalControl = 0x6004;

TEST_F(A7FpgaTest, OlderLayoutReadsItsTypeRegisterAndEnablesCaptureInItsSingleRegister) {
  Open("narvo", 0x702FF);
  uint32_t type = 0;
  fpga_->GetCardType(&type);
  EXPECT_EQ(type, 0x7030u);
  EXPECT_GT(card_->Registers().CountReads(0x6010), 0u);
  EXPECT_EQ(card_->Registers().CountReads(0x6000), 0u);
  for (uint32_t c : {0u, 3u}) {
    // The older layout has one capture register for all channels, so the enable is cleared through
    // channel 0 before each start. Otherwise the bit set for channel 0 would still be there when
    // channel 3 is checked.
    fpga_->StopVideoCapture(0);
    fpga_->StartVideoCapture(c);
    EXPECT_EQ(Peek(0x5000) & 1u, 1u) << c;
    EXPECT_EQ(fpga_->IsVideoCaptureEnabled(c), 1u);
  }
}

// Channel 2's video control sits at 0x5000 + 2 * 0x200 = 0x5400, and channel 0's register must
// stay clear after that start.
TEST_F(A7FpgaTest, CurrentLayoutKeepsEveryChannelApart) {
  Open("grabix");
  fpga_->StartVideoCapture(2);
  fpga_->StartAudioCapture(1);
  EXPECT_EQ(Peek(0x5400) & 1u, 1u);
  EXPECT_EQ(Peek(0x5000) & 1u, 0u);
  EXPECT_EQ(Peek(0x4200) & 1u, 1u);
  uint32_t type = 0;
  fpga_->GetCardType(&type);
  EXPECT_EQ(type, 0x7080u);
}

TEST_F(A7FpgaTest, SyncSelectAndLoopbackShareTheGlobalControlBits) {
  Open();
  struct Case {
    // Modes 4 and 5 set both bits, modes 3 and 0 neither. The order matters: mode 2 after 1 shows
    // that the old bit is cleared, and mode 3 follows a state with both bits set.
    uint32_t mode, bits;
  } cases[] = {{1, 1u << 12}, {2, 1u << 13}, {4, 3u << 12}, {5, 3u << 12}, {3, 0}, {0, 0}};
  for (const Case& c : cases) {
    fpga_->SetSyncSelect(c.mode);
    EXPECT_EQ(Peek(kGlobalControl) & (3u << 12), c.bits) << c.mode;
  }
  // Loopback uses bit 12, the same bit as sync mode 1, so selecting sync mode 0 afterwards also
  // turns loopback off.
  fpga_->EnableVideoLoopback();
  EXPECT_EQ(Peek(kGlobalControl) & (3u << 12), 1u << 12);
  fpga_->SetSyncSelect(0);
  EXPECT_EQ(Peek(kGlobalControl) & (1u << 12), 0u);
}

TEST_F(A7FpgaTest, PictureAtNeutralClearsTheEnableAndAnyOtherValueSetsIt) {
  Open();
  fpga_->SetBrightness(30, 0);
  fpga_->SetContrast(200, 0);
  // Brightness is the low half of 0x51F8 and contrast the high half, so setting one has to
  // preserve the other.
  const uint32_t contrast = Peek(0x51F8) >> 16;
  EXPECT_NE(contrast, 0x80u);
  fpga_->SetBrightness(128, 0);
  EXPECT_EQ(Peek(0x51F8) & 0xFFFF, 0u);
  EXPECT_EQ(Peek(0x51F8) >> 16, contrast);
  for (uint32_t v : {0u, 255u}) {
    // All four values go back to neutral on each pass, since the preceding saturation value leaves
    // enable bit 30 set. Neutral is 0x800000 in both words: 0x80 in the high half, zero in the low
    // half.
    fpga_->SetBrightness(128, 0);
    fpga_->SetContrast(128, 0);
    fpga_->SetHue(128, 0);
    fpga_->SetSaturation(128, 0);
    EXPECT_EQ(Peek(0x51F8), 0x800000u);
    EXPECT_EQ(Peek(0x51F4), 0x800000u);
    EXPECT_EQ(Peek(0x5000) >> 30 & 1u, 0u);
    fpga_->SetSaturation(v, 0);
    EXPECT_EQ(Peek(0x5000) >> 30 & 1u, 1u) << v;
  }
}

TEST_F(A7FpgaTest, HueTableWordsAndSinCosLimit) {
  Open();
  struct Case {
    // The high half is the cosine and the low half the sine, with 0x4000 as 1.0 and 128 as angle
    // zero. Value 64 is -90 degrees: cosine 0, sine -1, giving 0x0000C000.
    uint32_t value, word;
  } cases[] = {{0, 0xC0000000}, {64, 0xC000}, {128, 0x40000000}, {192, 0x4000}};
  for (const Case& c : cases) {
    EXPECT_EQ(iosdk::CA7Fpga::HueSinCosWord(c.value), c.word) << c.value;
    fpga_->SetHueSinCos(c.value, 1);
    EXPECT_EQ(Peek(0x53F0), c.word);
  }
  size_t writes = Writes(0x53F0);
  // The last valid value is 255; 256 must cause no register write at all.
  fpga_->SetHueSinCos(256, 1);
  EXPECT_EQ(Writes(0x53F0), writes);
}

// Fields worked out by hand in single precision from the encoders.
TEST_F(A7FpgaTest, PictureWordsPerValueAndFpgaVersion) {
  // Brightness is a 14-bit two's complement field with 3 fraction bits on 0x70449 and 7 on
  // 0x7030A. Contrast is unsigned with 7 fraction bits, so 0x80 is a gain of 1.0, and hue is 11
  // bits with 8 fraction bits.
  struct Case {
    uint32_t version;
    enum { kBrightness, kContrast, kHue } what;
    uint32_t value, field;
  } cases[] = {
      // x = -150.5882416: 150 and fraction .588 -> 100b; -(150 << 3 | 4) in 14 bits
      {0x70449, Case::kBrightness, 0, 0x3B4C},
      // x = 149.4117584: 149 and .412 -> 011b
      {0x70449, Case::kBrightness, 255, 0x4AB},
      // older scale with the correction: x = -31.6235294: 31 and .6235 -> 1001111b, negated
      {0x7030A, Case::kBrightness, 0, 0x3031},
      {0x7030A, Case::kBrightness, 128, 0},
      // g = 1.9920941: 1 and .9921 -> 1111110b
      {0x70449, Case::kContrast, 255, 0xFE},
      {0x70449, Case::kContrast, 0, 0},
      {0x70449, Case::kContrast, 128, 0x80},
      // angle -3.1415926: 3 and .1416 -> 36; -(3 << 8 | 36) in 11 bits
      {0x70449, Case::kHue, 0, 0x4DC},
      // d = -30.1176472 degrees = -0.5256488 rad -> 134; negated in 11 bits
      {0x7030A, Case::kHue, 0, 0x77A},
  };
  for (const Case& c : cases) {
    Open("grabix", c.version);
    SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.what << " " << std::dec << c.value);
    if (c.what == Case::kBrightness) {
      fpga_->SetBrightness(c.value, 0);
      EXPECT_EQ(Peek(0x51F8) & 0xFFFF, c.field);
    } else if (c.what == Case::kContrast) {
      fpga_->SetContrast(c.value, 0);
      EXPECT_EQ(Peek(0x51F8) >> 16, c.field);
    } else {
      fpga_->SetHue(c.value, 0);
      EXPECT_EQ(Peek(0x51F4) & 0xFFFF, c.field);
    }
    Close();
  }
}

// The encoders cut off fraction bits, so decoding a field can land one step away from the value
// set; the tolerance allows for that on both number formats.
TEST_F(A7FpgaTest, ReadBacksReturnWhatTheSettersWroteWithinOne) {
  for (uint32_t version : {0x7030Au, 0x70449u}) {
    Open("grabix", version);
    for (uint32_t v : {0u, 1u, 60u, 127u, 128u, 129u, 200u, 255u}) {
      SCOPED_TRACE(testing::Message() << std::hex << version << std::dec << " value " << v);
      fpga_->SetBrightness(v, 0);
      fpga_->SetContrast(v, 0);
      fpga_->SetHue(v, 0);
      fpga_->SetSaturation(v, 0);
      uint32_t got = 0;
      fpga_->GetBrightness(&got);
      EXPECT_NEAR(got, v, 1);
      fpga_->GetContrast(&got);
      EXPECT_NEAR(got, v, 1);
      fpga_->GetHue(&got);
      EXPECT_NEAR(got, v, 1);
      fpga_->GetSaturation(&got);
      EXPECT_NEAR(got, v, 1);
    }
    Close();
  }
}

TEST_F(A7FpgaTest, LineWindowLimitsAndReadBack) {
  Open();
  struct Case {
    // The window must stay within 1920: 1000 + 921 = 1921 is refused. The pair 0xFFFFFFFF and 3
    // wraps to 2 in 32-bit addition, so a check of the sum alone would accept it.
    uint32_t first, second, accepted;
  } cases[] = {{1920, 0, 0}, {1000, 921, 0}, {1, 1, 1}, {0xFFFFFFFF, 3, 0}, {100, 1720, 1}};
  for (const Case& c : cases) {
    uint32_t record[5] = {1, 1, 0, c.first, c.second};
    size_t writes = Writes(0x5278);
    EXPECT_EQ(fpga_->SetLineWindow(record), c.accepted) << c.first << "," << c.second;
    // A refused window adds 0 to the write count, so the register keeps the last accepted one.
    EXPECT_EQ(Writes(0x5278), writes + c.accepted);
  }
  // The first element selects channel 1 as input. The 9 in the second must be overwritten, and the
  // window expected is the last accepted case, 100 and 1720.
  uint32_t back[5] = {1, 9, 9, 0, 0};
  fpga_->GetLineWindow(back);
  EXPECT_EQ(back[1], 1u);
  EXPECT_EQ(back[3], 100u);
  EXPECT_EQ(back[4], 1720u);
}

TEST_F(A7FpgaTest, ScanModeWidthFollowsTheFpgaVersion) {
  struct Case {
    // The mode 0x1F is cut to the field's width: four bits leave 0xF from version 0x70300 on, two
    // bits leave 3 before it, in a different register.
    uint32_t version, reg, field;
  } cases[] = {{0x70300, 0x5400, 0xF}, {0x702FF, 0x5404, 3}};
  for (const Case& c : cases) {
    Open("grabix", c.version);
    Poke(c.reg, 0);
    fpga_->SetChannelScanMode(2, 0x1F);
    EXPECT_EQ(Peek(c.reg) >> 8 & 0xF, c.field) << std::hex << c.version;
    Close();
  }
}

TEST_F(A7FpgaTest, LinkInfoLeavesAnUnknownSpeedAndReportsTheWidth) {
  Open();
  struct Case {
    uint32_t word;
    float speed;
    // The low four bits encode the speed and the bits above them the width, so 0x42 is 5.0 with 4
    // lanes. Code 3 leaves the caller's speed untouched while the call still returns 1, so callers
    // must preset it.
    uint32_t width;
  } cases[] = {{0x11, 2.5f, 1}, {0x42, 5.0f, 4}, {0x83, -1.0f, 8}};
  for (const Case& c : cases) {
    card_->Registers().Define(0x6070, cardsim::RegisterKind::ReadOnly, c.word);
    float speed = -1.0f;
    uint32_t width = 0;
    EXPECT_EQ(fpga_->GetPcieLinkInfo(&speed, &width), 1u);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(width, c.width);
  }
}

TEST_F(A7FpgaTest, RegisterSelfTestFailsOnAStuckBit) {
  Open();
  EXPECT_EQ(fpga_->TestFpgaRegisters(), 1u);
  Model().SetStuckScratchBits(1u << 9);
  EXPECT_EQ(fpga_->TestFpgaRegisters(), 0u);
}

// Entry 103 is the card type register, 0x6010 in the older layout and 0x6000 in the current one.
// Reading 0x01070449 splits off the top byte as 1 and keeps 0x70449. Storing 0x70000 with
// SetFpgaVersion leaves the addresses as they were, so only a read from the card selects the
// layout.
TEST_F(A7FpgaTest, VersionReadAdjustsTheMapAndAStoredVersionDoesNot) {
  Open("grabix", 0x702FF);
  EXPECT_EQ(fpga_->m_uiFpgaVersion, 0x702FFu);
  EXPECT_EQ(fpga_->m_FpgaAddressMap[103], 0x6010u);
  Close();
  Open("grabix", 0x01070449);
  EXPECT_EQ(fpga_->m_uiFpgaVersion, 0x70449u);
  EXPECT_EQ(fpga_->m_uiFpgaVersionTop, 1u);
  fpga_->SetFpgaVersion(0x70000);
  EXPECT_EQ(fpga_->m_FpgaAddressMap[103], 0x6000u);
}

TEST_F(A7FpgaTest, OutputSyncStatesAndFlags) {
  Open();
  struct Case {
    // State and the second flag are non-zero only when the low two bits equal 2, and are then the
    // field shifted right by one: 6 gives 3. The first flag is 0 only when both low bits are set.
    uint32_t bits, state, a, b;
  } cases[] = {{2, 1, 1, 1}, {6, 3, 1, 3}, {3, 0, 0, 0}, {7, 0, 0, 0}, {0, 0, 1, 0}, {5, 0, 1, 0}};
  for (const Case& c : cases) {
    Poke(kGlobalControl, c.bits << 16 | 1u);
    uint32_t state = 9, a = 9, b = 9;
    fpga_->GetOutputSyncState(&state);
    fpga_->GetOutputSyncFlags(&a, &b);
    EXPECT_EQ(state, c.state) << c.bits;
    EXPECT_EQ(a, c.a) << c.bits;
    EXPECT_EQ(b, c.b) << c.bits;
  }
  Poke(0x6008, Peek(0x6008) | 1u << 4);
  EXPECT_EQ(fpga_->IsGlobalStatusBit4Set(), 1u);
  Poke(0x3068, 0x11112222);
  // The last argument picks the halves written: 1 the low half, 2 the high half, 0 both. An
  // unselected half keeps its contents, here 0x1111.
  fpga_->SetOutputSyncPhase(0x33, 0x44, 1);
  EXPECT_EQ(Peek(0x3068), 0x11110033u);
  fpga_->SetOutputSyncPhase(0x33, 0x44, 2);
  EXPECT_EQ(Peek(0x3068), 0x00440033u);
  fpga_->SetOutputSyncPhase(0x55, 0x66, 0);
  EXPECT_EQ(Peek(0x3068), 0x00660055u);
}

TEST_F(A7FpgaTest, OlderLayoutRingRunsOnChannelZerosRegisters) {
  Open("narvo", 0x702FF);
  SetUpCaptureRing(0);
  EXPECT_EQ(Peek(0x5004) >> 24 & 0xF, 8u);  // the older control register
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 31));  // a frame every 400000
  // The ring was set up on channel 0 but is started, locked and advanced through channels 1, 2 and
  // 3; in this layout they all act on channel 0's registers.
  fpga_->StartVideoCapture(1);
  kernelsim::advance(3 * 400000);
  uint32_t count = 0;
  fpga_->CountFilledVideoCaptureBuffers(0, 8, &count);
  EXPECT_EQ(count, 3u);
  fpga_->LockVideoCaptureBuffer(2);
  EXPECT_EQ(Peek(0x5058) >> 1 & 1u, 1u);
  EXPECT_EQ(fpga_->GetVideoCaptureBufferFlag(0), 1u);
  fpga_->AdvanceVideoCaptureBuffer(3);
  uint32_t read = 0;
  fpga_->GetVideoCaptureBufferReadNo(&read, 0);
  // One advance moves the read number from buffer 0 to 1, whichever channel number was passed.
  EXPECT_EQ(read, 1u);
  uint64_t stamp = 0;
  fpga_->GetVideoCaptureBufferTimeStamp(1, &stamp, 0);
  // Buffer 1's stamp is the second 32-bit word from 0x500C, scaled by 100 after widening so that
  // the product cannot overflow 32 bits.
  EXPECT_EQ(stamp, uint64_t(Peek(0x500C + 4)) * 100);
  EXPECT_NE(stamp, 0u);
}

TEST_F(A7FpgaTest, AioControlRegistersSwapForOneSubsystem) {
  Open();
  uint32_t r[4];
  // For 0x5456 with 0x2000 the first two addresses come out as 0x90 and 0x10; the neighbouring
  // 0x2001 gets 0x10 first, so the match must be exact.
  fpga_->GetControlRegisterAddresses(0x5456, 0x2000, &r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ(r[0], 0x90u);
  EXPECT_EQ(r[1], 0x10u);
  fpga_->GetControlRegisterAddresses(0x5456, 0x2001, &r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ(r[0], 0x10u);
}

}  // namespace
}  // namespace a7test
