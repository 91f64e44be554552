// A7 board support: the card check, the initialisation's channel buffers and chip order, the
// replay of stored settings and the defaults without the store.
#include <gtest/gtest.h>

#include <array>

#include "tests/IOApi/Families/A7/a7_board_fixture.h"

namespace {

using a7bstest::A7BoardTest;

// Drives a CA7BoardSupport on the simulated card through its start: construction, version and
// serial number, the card check, CardDeviceInitial, RestoreDefault and OpenCardFinish. Build
// constructs the board support and clears the register log, so the writes found later come from
// the call under test. Construction also zeroes the shared channel layout table, so a test fills
// that table after Build and before CardDeviceInitial. Results are read back from the registers,
// the I2C log of the bus double and the EEPROM memory.
class A7BoardInitTest : public A7BoardTest {};

TEST_F(A7BoardInitTest, ConstructionClearsTheBufferTableAndStartsWithoutModes) {
  Open();
  // The table is dirtied first, so the zeros below can only come from the constructor.
  for (auto& layout : device_->m_ChannelLayout) layout.words[0] = 0x1234;
  iosdk::CA7BoardSupport board(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
  for (auto& layout : device_->m_ChannelLayout)
    for (uint32_t w : layout.words) EXPECT_EQ(w, 0u);
  // 255 marks a channel that has no mode yet, since 0 is itself a mode.
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(board.m_aRenderModes[c], 255u);
    EXPECT_EQ(board.m_aCaptureModes[c], 255u);
    EXPECT_EQ(board.m_aChannelFormats[c].uiColorSpace, 0u);
    EXPECT_EQ(board.m_aChannelFormats[c].uiBufferCount, 8u);
  }
  EXPECT_EQ(board.m_uiCardType, 0x1000u);
  EXPECT_EQ(board.m_uiStoreToEeprom, 1u);
  Close();
}

TEST_F(A7BoardInitTest, VersionsAndSerialNumberThroughTheBase) {
  // Without a settings store the card version becomes 0.
  Open();
  {
    iosdk::CA7BoardSupport board(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
    iosdk::CBoardSupport& base = board;
    // The version must be nonzero beforehand, or the 0 after GetCardVersion would prove nothing.
    ASSERT_NE(base.m_uiCardVersion, 0u);
    uint32_t version = 0xDEAD;
    EXPECT_EQ(base.GetCardVersion(&version), 1u);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(base.m_uiCardVersion, 0u);
    uint32_t serial = 0xDEAD;
    // Unlike the version, a serial number without a store is refused and the caller's variable
    // keeps its old value.
    EXPECT_EQ(base.GetSerialNumber(&serial), 0u);
    EXPECT_EQ(serial, 0xDEADu);
  }
  Close();
  // With one, the serial number takes the low half of the fifth identity word only.
  Build();
  iosdk::CBoardSupport& base = *bs_;
  // The upper half 0x2017 of the fourth argument joins the low half 0x5678 of the fifth, so
  // neither 0xABCD nor 0x0034 shows up in the result.
  ASSERT_EQ(base.SetBoardIdentity(0x7080, 1, 0x1234, 0x20170000u | 0xABCD, 0x00345678), 1u);
  uint32_t serial = 0;
  EXPECT_EQ(base.GetSerialNumber(&serial), 1u);
  EXPECT_EQ(serial, 0x20175678u);
}

TEST_F(A7BoardInitTest, CardCheckAcceptsTheTypeAndItsSuccessorBelowTheVersionLimit) {
  Build("grabix", 0x70449);  // card type 0x7080
  struct Case {
    uint32_t expected, limit, result;
  } cases[] = {
      {0x7080, 0x70500, 1},
      {0x707F, 0x70500, 1},  // the card reports type + 1
      {0x707E, 0x70500, 0},  // type + 2
      {0x7080, 0x70449, 0},  // the limit itself is not supported
      {0x7080, 0x7044A, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bs_->CheckCardType(c.expected, c.limit, "Grabix"), c.result) << std::hex << c.expected << " " << c.limit;
  // Only the 0x707E case logs this text; the refusal at the version limit does not add a second
  // one.
  EXPECT_EQ(Logged("Grabix GetCardType Failed:Read  0x7080"), 1u);
}

TEST_F(A7BoardInitTest, WithoutHardwareAnyTypePassesButTheVersionStillCounts) {
  Build("grabix", 0x70449);
  bs_->EnableSimulation();
  // 0x1234 does not match the card's 0x7080, yet it passes while simulation is on.
  EXPECT_EQ(bs_->CheckCardType(0x1234, 0x70500, "sim"), 1u);
  EXPECT_EQ(bs_->CheckCardType(0x1234, 0x70449, "sim"), 0u);
}

TEST_F(A7BoardInitTest, BuffersAreProgrammedFromTheTableOnlyFromFpga70300) {
  // The two versions sit on either side of the boundary, and each gets a fresh board support.
  for (uint32_t version : {0x70300u, 0x702FFu}) {
    Build("grabix", version);
    device_->m_ChannelLayout[0].words[iosdk::ChannelCardMemoryLayout::kVideoCaptureBase] = 0x100000;
    device_->m_ChannelLayout[0].words[iosdk::ChannelCardMemoryLayout::kVideoCaptureStride] = 0x200000;
    ASSERT_EQ(bs_->CardDeviceInitial(), 1u);
    const bool programmed = version >= 0x70300;
    for (uint32_t n = 0; n < 8; ++n) {
      // Buffer n lies at base + n x stride, so buffer 7 is at 0x100000 + 7 x 0x200000 = 0xF00000,
      // written to 0x506C.
      if (programmed)
        EXPECT_EQ(Peek(0x5050 + 4 * n), 0x100000 + 0x200000 * n) << n;
      else
        EXPECT_EQ(Writes(0x5050 + 4 * n), 0u) << n;
    }
    // The ring size 8 goes to bits 24 to 27 of 0x5000 and the reset to bit 28. The log is searched
    // because a pulse is gone from the register by the time it is read.
    const long ring = FirstWrite(0x5000, [](uint32_t v) { return ((v >> 24) & 0xF) == 8; });
    const long pulse = FirstWrite(0x5000, [](uint32_t v) { return (v >> 28) & 1; });
    EXPECT_EQ(ring >= 0, programmed) << std::hex << version;
    EXPECT_EQ(pulse >= 0, programmed) << std::hex << version;
    if (programmed) EXPECT_EQ((Peek(0x5000) >> 28) & 1, 0u) << "the ring reset is a pulse";
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(bs_->m_auiVideoSource[c], 0xFFFFFFFFu);
      EXPECT_EQ(bs_->m_auiAudioSource[c], 0xFFFFFFFFu);
    }
  }
}

TEST_F(A7BoardInitTest, InitialisationSetsUpTheDecodersBeforeTheEncoders) {
  Build();
  cardsim::Adv7611 receiver{false, [] { return kernelsim::now(); }};
  cardsim::Adv7513 transmitter;
  card_->I2c().Attach(&receiver);
  card_->I2c().Attach(&transmitter);
  iosdk::CAdv7611 decoder(fpga_, iic_.get(), 0, 0);
  iosdk::CAdv7513 encoder(iic_.get());
  bs_->m_pDecoders[0] = &decoder;
  bs_->m_pEncoders[0] = &encoder;
  ASSERT_EQ(bs_->CardDeviceInitial(), 1u);
  const auto& log = iic_->driver.log;
  // 0x72 is the transmitter's device address and 0x98 the receiver's; the first transfer to 0x72
  // splits the log in two.
  auto first_encoder = std::find_if(log.begin(), log.end(), [](const auto& t) { return t.device == 0x72; });
  ASSERT_NE(first_encoder, log.end());
  EXPECT_GT(std::count_if(log.begin(), first_encoder, [](const auto& t) { return t.device == 0x98; }), 0);
  // No decoder traffic may follow, so the two phases do not interleave.
  EXPECT_EQ(std::count_if(first_encoder, log.end(), [](const auto& t) { return t.device == 0x98; }), 0);
  // The chips are locals of this test while the board support lives until Release, so it must not
  // keep pointers to them.
  bs_->m_pDecoders[0] = nullptr;
  bs_->m_pEncoders[0] = nullptr;
}

TEST_F(A7BoardInitTest, DefaultsWithTheStoreFlagClearLeaveTheEepromAsItWas) {
  Build();
  const auto before = card_->Eeprom().Memory();
  bs_->m_uiStoreToEeprom = 0;
  EXPECT_EQ(bs_->RestoreDefault(), 1u);
  EXPECT_EQ(card_->Eeprom().Memory(), before);
  // The same defaults with the flag set do reach the store.
  bs_->m_uiStoreToEeprom = 1;
  bs_->RestoreDefault();
  EXPECT_NE(card_->Eeprom().Memory(), before);
}

TEST_F(A7BoardInitTest, OpenFinishAppliesAStoredSyncTypeAndReplacesAnUnknownOne) {
  Build();
  // The type is put straight into the store, so it can reach bits 8 and 9 of 0x6004 only if
  // OpenCardFinish reads it back.
  eeprom_->SetOutputSyncType(0, 3);
  bs_->OpenCardFinish();
  EXPECT_EQ((Peek(0x6004) >> 8) & 3, 3u);
  eeprom_->SetOutputSyncType(0, 2);
  bs_->OpenCardFinish();
  EXPECT_EQ((Peek(0x6004) >> 8) & 3, 0u);
  EXPECT_EQ(bs_->m_ulUserSynValue, 0u);
}

}  // namespace
