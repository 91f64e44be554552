// A7 board support: capture geometry, video sources with the manual-source rule, the decoder
// input table, input lock status, the sync source and the capture colour formats.
#include <gtest/gtest.h>

#include "tests/IOApi/Families/A7/a7_board_fixture.h"

namespace {

using a7bstest::A7BoardTest;

// Calls the capture side of the board support and checks the outcome in the simulated registers,
// the stored members and the call log of the chip doubles. SetUp builds the board, lets channel 0
// change its source and then clears the register log, so logged accesses belong to the test.
// Several tests put a double from their own stack into the board's chip tables and take it out
// again at the end, because the board outlives the test body. Refused requests are checked for
// what they leave untouched as well as for their result.
class A7BoardCaptureTest : public A7BoardTest {
 protected:
  void SetUp() override {
    A7BoardTest::SetUp();
    Build();
    eeprom_->SetChannelSetting239(0, 1);
    card_->Registers().ClearLog();
  }
  // The input code is the six bits 12 to 17 of the channel's control word, and channels lie 0x200
  // apart, so channel 1 is read at 0x5200.
  uint32_t InputCode(uint32_t c = 0) { return (Peek(0x5000 + 0x200 * c) >> 12) & 0x3F; }
};

TEST_F(A7BoardCaptureTest, PalProgramsSizeInterlaceAndScanField) {
  ASSERT_EQ(bs_->SetFpgaVideoMode_Capture(0, 1), 1u);
  // Width sits in the upper half and height in the lower: 0x02D0 is 720 and 0x0240 is 576.
  EXPECT_EQ(Peek(0x5008), 0x02D00240u);
  // In the control word, bit 0 runs capture, bit 1 marks interlace and bits 8 to 11 hold the scan
  // field.
  EXPECT_EQ((Peek(0x5000) >> 1) & 1, 1u);
  EXPECT_EQ((Peek(0x5000) >> 8) & 0xF, 1u);
  EXPECT_EQ(Peek(0x5000) & 1, 1u);
  EXPECT_EQ(bs_->m_aCaptureModes[0], 1u);
  uint32_t stored = 0;
  bs_->GetCapVideoMode(&stored, 0);
  EXPECT_EQ(stored, 1u);
  // A progressive HD mode: no interlace, scan field 0.
  ASSERT_EQ(bs_->SetFpgaVideoMode_Capture(0, 34), 1u);
  EXPECT_EQ((Peek(0x5000) >> 1) & 1, 0u);
  EXPECT_EQ((Peek(0x5000) >> 8) & 0xF, 0u);
}

TEST_F(A7BoardCaptureTest, ModeWithoutADescriptionOnlyStartsCapture) {
  // The result is 0, yet the run bit is set all the same. The size register is not written and the
  // remembered mode stays at 255.
  EXPECT_EQ(bs_->SetFpgaVideoMode_Capture(0, 120), 0u);
  EXPECT_EQ(Peek(0x5000) & 1, 1u);
  EXPECT_EQ(Writes(0x5008), 0u);
  EXPECT_EQ(bs_->m_aCaptureModes[0], 255u);
}

TEST_F(A7BoardCaptureTest, OlderFpgasStopCaptureWhileTheGeometryChanges) {
  Build("grabix", 0x7041E);
  const int64_t start = kernelsim::now();
  ASSERT_EQ(bs_->SetFpgaVideoMode_Capture(0, 31), 1u);
  // With this FPGA version the call takes at least 50 ms of simulated time. The run bit is cleared
  // on the way and is set again by the end.
  EXPECT_GE(kernelsim::now() - start, 50 * kMs);
  EXPECT_GE(FirstWrite(0x5000, [](uint32_t v) { return (v & 1) == 0; }), 0);
  EXPECT_EQ(Peek(0x5000) & 1, 1u);
}

// Valid channels are 0 to 3, so 4 is the first index past the arrays. A refusal must come before
// any register write, and the loop at the end checks that no neighbouring format entry was
// changed.
TEST_F(A7BoardCaptureTest, ChannelsBeyondTheFourEntryMembersAreRefused) {
  EXPECT_EQ(bs_->SetFpgaVideoMode_Capture(4, 1), 0u);
  EXPECT_EQ(bs_->SetChannelColorFormat(4, 2), 0u);
  EXPECT_EQ(bs_->SetVideoSource(4, 0x25), 0u);
  EXPECT_EQ(bs_->SetAudioSource(4, 0), 0u);
  for (const auto& a : card_->Registers().Log()) EXPECT_FALSE(a.write) << std::hex << a.offset;
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(bs_->m_aChannelFormats[c].uiColorSpace, 0u);
}

TEST_F(A7BoardCaptureTest, SourceSelectsTheDecoderInputAndTheFpgaCode) {
  ASSERT_EQ(bs_->SetVideoSource(0, 0x25), 1u);
  EXPECT_EQ(InputCode(), 7u);
  EXPECT_EQ((Peek(0x5000) >> 18) & 0x3F, 0u);
  EXPECT_EQ(bs_->m_auiVideoSource[0], 0x25u);
  uint32_t stored = 0;
  bs_->GetVideoSource(0, &stored);
  EXPECT_EQ(stored, 0x25u);
  // The same source again touches nothing.
  card_->Registers().ClearLog();
  // The bus log is compared by length, so it need not be cleared first.
  const size_t bus = iic_->driver.log.size();
  EXPECT_EQ(bs_->SetVideoSource(0, 0x25), 1u);
  EXPECT_TRUE(card_->Registers().Log().empty());
  EXPECT_EQ(iic_->driver.log.size(), bus);
}

// A setting of 0 locks the channel to m_aManualVideoSources. With 35 stored there, source 32 is
// refused and logged, while 35 goes through and gives input code 4.
TEST_F(A7BoardCaptureTest, ALockedChannelTakesOnlyItsManualSource) {
  eeprom_->SetChannelSetting239(0, 0);
  bs_->m_aManualVideoSources = 35;
  EXPECT_EQ(bs_->SetVideoSource(0, 32), 0u);
  EXPECT_EQ(Logged("CA7BoardSupport::SetVideoSource  failed: ManualSource = 35, Source= 32"), 1u);
  EXPECT_EQ(bs_->SetVideoSource(0, 35), 1u);
  EXPECT_EQ(InputCode(), 4u);
  // No source: accepted, nothing changes.
  eeprom_->SetChannelSetting239(0, 1);
  card_->Registers().ClearLog();
  // This value passes even though it names no input, and the control word is not written, so the
  // earlier input code stays.
  EXPECT_EQ(bs_->SetVideoSource(0, 0x80000000u), 1u);
  EXPECT_EQ(Writes(0x5000), 0u);
}

// Each row gives a source, the expected result, the FPGA input code and the decoder call. A null
// call on an accepted source means the log is not compared; on a refused source the log must be
// empty.
TEST_F(A7BoardCaptureTest, DecoderKindTable) {
  bstest::DecoderDouble d0(log_, 0);
  bs_->m_pDecoders[0] = &d0;
  struct Case {
    uint32_t source, result, code;
    const char* call;
  } cases[] = {
      {4, 0, 0, nullptr},        {6, 1, 7, nullptr},           {8, 1, 3, "D0 SelectYCvbsInput"},
      {9, 1, 3, "D0 SelectUCvbsInput"}, {10, 1, 3, "D0 SelectVCvbsInput"}, {0, 1, 1, "D0 SelectCvbsInput"},
      {7, 1, 1, "D0 SelectCvbs2Input"}, {1, 1, 2, "D0 SelectYcInput"},   {11, 1, 6, nullptr},
      {12, 0, 0, nullptr},       {0x43, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Zeroing the word stops the previous row's code from passing for this row's, and a refused
    // source must leave it at 0.
    Poke(0x5000, 0);
    log_.clear();
    EXPECT_EQ(bs_->ResetDecoder(0, c.source), c.result) << c.source;
    EXPECT_EQ(InputCode(), c.code) << c.source;
    if (c.call) EXPECT_EQ(log_, bstest::Log{c.call}) << c.source;
    if (!c.result) EXPECT_TRUE(log_.empty()) << c.source;
  }
  // The double is destroyed when the test body ends, before the fixture tears the board down, so
  // the pointer must not stay behind.
  bs_->m_pDecoders[0] = nullptr;
}

TEST_F(A7BoardCaptureTest, InputStatusPassesTheLockToTheIndicator) {
  iosdk::CVideoDecoderChip decoder(fpga_, nullptr, nullptr, 0);
  bs_->m_pDecoders[0] = &decoder;
  uint32_t status = 7;
  EXPECT_EQ(bs_->GetVideoInputStatus(6, &status), 0u);
  EXPECT_EQ(status, 7u);
  card_->A7()->SetInput(0, true);
  ASSERT_TRUE(card_->A7()->SetMode(0, 44));
  EXPECT_EQ(bs_->GetVideoInputStatus(5, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(Peek(0x6208) & 1, 1u);
  // The upper hex digit picks the decoder, so 0x15 asks decoder 1 where 5 asked decoder 0.
  EXPECT_EQ(bs_->GetVideoInputStatus(0x15, &status), 0u);  // decoder 1 absent
  card_->A7()->SetInput(0, false);
  bs_->m_pDecoders[0] = nullptr;
}

// Sources 17 and 35 both lead to decoder 1, but only 17 waits at least 500 ms and resets the
// genlock. Source 128 goes to the encoder's internal sync and leaves the decoder alone. The
// register log is cleared once at the start, so the final loop covers all three changes.
TEST_F(A7BoardCaptureTest, SyncFromDecoderOneWaitsAndResetsItsGenlock) {
  bstest::DecoderDouble d1(log_, 1);
  bstest::EncoderDouble e0(log_, 0);
  bs_->m_pDecoders[1] = &d1;
  bs_->m_pEncoders[0] = &e0;
  card_->Registers().ClearLog();
  int64_t start = kernelsim::now();
  EXPECT_EQ(bs_->SetSyncMode(17), 1u);
  EXPECT_GE(kernelsim::now() - start, 500 * kMs);
  EXPECT_EQ(log_, (bstest::Log{"E0 SetExternalSync(0)", "D1 EnableGenlockOutput", "D1 ResetGenlock"}));
  log_.clear();
  start = kernelsim::now();
  bs_->SetSyncMode(35);
  EXPECT_LT(kernelsim::now() - start, 500 * kMs);
  EXPECT_EQ(log_, (bstest::Log{"E0 SetExternalSync(0)", "D1 EnableGenlockOutput"}));
  log_.clear();
  bs_->SetSyncMode(128);
  EXPECT_EQ(log_, (bstest::Log{"E0 SetInternalSync"}));
  for (const auto& a : card_->Registers().Log()) EXPECT_FALSE(a.write) << std::hex << a.offset;
  uint32_t stored = 0;
  bs_->GetSyncMode(&stored);
  EXPECT_EQ(stored, 128u);
  bs_->m_pDecoders[1] = nullptr;
  bs_->m_pEncoders[0] = nullptr;
}

TEST_F(A7BoardCaptureTest, ColourFormatsLayTheBuffersOut) {
  ASSERT_EQ(bs_->SetChannelColorFormat(0, 2), 1u);
  EXPECT_EQ(Peek(0x500C) & 0xFF, 1u);
  EXPECT_EQ(device_->m_ChannelLayout[0].words[1], 2u * 5184000);
  // Eight times words[1]: 8 * 10368000 = 82944000.
  EXPECT_EQ(device_->m_ChannelLayout[0].words[2], 8u * 2 * 5184000);
  EXPECT_EQ(Peek(0x5050 + 4), 2u * 5184000);
  EXPECT_EQ(bs_->m_aChannelFormats[0].uiColorSpace, 2u);
}

TEST_F(A7BoardCaptureTest, SelectableColourSpaceOn7060NormalisesAndStores) {
  bs_->m_uiCardType = 0x7060;
  // A result of 0 means success here. The value is translated on its way to the store: 8 reads
  // back as 0, and 2 reads back as 7 while the register gets 2.
  EXPECT_EQ(bs_->SetHwColorSpace(0, 8), 0u);
  uint32_t space = 99;
  EXPECT_EQ(bs_->GetHwColorSpace(0, &space, 0, 0), 0u);
  EXPECT_EQ(space, 0u);
  EXPECT_EQ(Peek(0x500C) & 0xFF, 0u);
  bs_->SetHwColorSpace(0, 2);
  bs_->GetHwColorSpace(0, &space, 0, 0);
  EXPECT_EQ(space, 7u);
  EXPECT_EQ(Peek(0x500C) & 0xFF, 2u);
  uint32_t list[4] = {}, count = 0;
  // With room for three entries the call returns the number needed, 4. With room for four it
  // returns 0 and fills the list.
  EXPECT_EQ(bs_->GetInputCapability(list, 3, &count), 4u);
  EXPECT_EQ(bs_->GetInputCapability(list, 4, &count), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(list[3], 8u);
}

TEST_F(A7BoardCaptureTest, SelectableColourSpaceKeepsTheStoredValueWhileStoringIsOff) {
  bs_->m_uiCardType = 0x7060;
  ASSERT_EQ(bs_->SetHwColorSpace(0, 2), 0u);
  // The store holds 7 from the call above. With storing off, the next call changes the register
  // and leaves that 7 in place.
  bs_->m_uiStoreToEeprom = 0;
  EXPECT_EQ(bs_->SetHwColorSpace(0, 8), 0u);
  EXPECT_EQ(Peek(0x500C) & 0xFF, 0u) << "the card follows";
  uint8_t stored = 0;
  eeprom_->GetHwColorSpace(0, &stored);
  EXPECT_EQ(stored, 7u) << "the store does not";
}

TEST_F(A7BoardCaptureTest, LoopbackWindowsExistForTheFourChannelsOnly) {
  // Covers the first index past the end, two further ones and the largest 32-bit value.
  for (uint32_t channel : {4u, 7u, 8u, 0xFFFFFFFFu}) {
    card_->Registers().ClearLog();
    EXPECT_EQ(bs_->SetChannelLoopback(channel, 1), 0u) << channel;
    EXPECT_TRUE(card_->Registers().Log().empty()) << channel;
  }
  const uint32_t words = device_->m_ChannelLayout[0].words[0];
  EXPECT_EQ(bs_->SetChannelLoopback(3, 1), 1u);
  EXPECT_FALSE(card_->Registers().Log().empty());
  EXPECT_EQ(device_->m_ChannelLayout[0].words[0], words) << "channel 0 untouched";
}

TEST_F(A7BoardCaptureTest, AudioSourceRoutesTheComponentAndTheFpga) {
  bstest::AudioInDouble a1(log_, 1);
  bs_->m_pAudioInputs[1] = &a1;
  // 0x12 splits into component 1 and its source 2, which becomes code 3 in bits 12 to 17 of the
  // FPGA's audio word. 0x14 names the same component but is refused.
  EXPECT_EQ(bs_->SetAudioSource(0, 0x12), 1u);
  EXPECT_EQ(log_, bstest::Log{"A1 SetSource(2)"});
  EXPECT_EQ((Peek(0x4000) >> 12) & 0x3F, 3u);
  EXPECT_EQ(bs_->SetAudioSource(0, 0x14), 0u);
  bs_->m_pAudioInputs[1] = nullptr;
}

}  // namespace
