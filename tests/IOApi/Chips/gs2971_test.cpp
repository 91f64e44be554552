// The SDI receiver driver on a simulated A7 card: the GS2971 model behind the FPGA's chip SPI
// engine, reached through the SPI chip-register path; lock from the FPGA's decoder block 2.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CardSim/Chips/Gs2971.h"
#include "IOApi/Chips/CGs2971.h"
#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using iosdk::CGs2971;

class Gs2971Test : public a7test::A7FpgaTest {
 protected:
  void Start(uint32_t version = 0, const char* row = "grabix") {
    Open(row, version);
    Model().ChipSpi().Attach(&chip_);
    chip_.SetSource(&source_);
    spi_ = new iosdk::CSpiFlashAccessEx(device_, fpga_);
    rx_ = new CGs2971(fpga_, spi_, 2);
  }
  void TearDown() override {
    delete rx_;
    delete spi_;
    a7test::A7FpgaTest::TearDown();
  }
  // The input carries the named timing, locked.
  void Use(const char* name) {
    cardsim::SignalMode m;
    ASSERT_TRUE(cardsim::SignalSource::NamedMode(name, &m)) << name;
    source_.SetMode(m);
    source_.SetLocked(true);
  }
  cardsim::SignalSource source_;
  cardsim::Gs2971 chip_;
  iosdk::CSpiFlashAccessEx* spi_ = nullptr;
  CGs2971* rx_ = nullptr;
};

TEST_F(Gs2971Test, DetectsTheSourceStandard) {
  Start();
  struct Case {
    const char* source;
    uint32_t result, mode;
  } cases[] = {{"1080i59.94", 1, 33}, {"1080i60", 1, 32}, {"1080p50", 1, 42}, {"720p50", 1, 14},
               {"PAL", 1, 1},         {"NTSC", 1, 0},     {"2048x1080p24", 1, 45}};
  for (const Case& c : cases) {
    Use(c.source);
    uint32_t mode = 0;
    EXPECT_EQ(rx_->GetInputVideoMode(&mode), c.result) << c.source;
    EXPECT_EQ(mode, c.mode) << c.source;
  }
  Use("1080i59.94");
  EXPECT_EQ(chip_.SpiRead(0x06), 0x0A00);
  EXPECT_EQ(chip_.SpiRead(0x22), 0x2800);
  cardsim::SignalMode unknown = source_.Mode();
  unknown.sdi_code = 48;
  source_.SetMode(unknown);
  uint32_t mode = 0;
  EXPECT_EQ(rx_->GetInputVideoMode(&mode), 0u);
  EXPECT_EQ(mode, 121u);
}

TEST_F(Gs2971Test, TablesGoOutAsCommandWords) {
  Start();
  card_->Registers().ClearLog();
  EXPECT_EQ(rx_->SetVideoMode(1), 1u);
  bool sent = false;
  for (const auto& a : card_->Registers().Log()) sent |= a.write && a.offset == 0x6058 && a.value == 0x040800FFu;
  EXPECT_TRUE(sent);
  EXPECT_EQ(chip_.Peek(0x408), 0x00FF);
  rx_->SetVideoMode(44);
  EXPECT_EQ(chip_.Peek(0x200), 0x00F4);
  EXPECT_EQ(rx_->initial(), 2u);
  EXPECT_EQ(chip_.Peek(0x009), 0x3163);
  const size_t writes = chip_.Writes().size();
  rx_->SetMode1080p24();
  EXPECT_EQ(chip_.Writes().size(), writes);
}

TEST_F(Gs2971Test, LockAndStabilityComeFromDecoderBlockTwo) {
  Start(0, "grabixsdi");  // the SDI input feeds block 2
  EXPECT_EQ(rx_->m_StatusRegister, 0x6304u);
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 31));  // 1080i50
  EXPECT_EQ(rx_->GetLockStatus(), 1u);
  EXPECT_EQ(rx_->IsInputStable(), 1u);
  EXPECT_EQ(Peek(0x6304), 0u);  // status is the source's, read through the block
  EXPECT_EQ(card_->Registers().Read(0x6304, 0), 0x00050013u);
  Model().Decoders().SetStableReadFault(2, 7);
  EXPECT_EQ(rx_->IsInputStable(), 0u);
  EXPECT_EQ(rx_->SetLockIndicator(1), 1u);
  EXPECT_FALSE(Model().Decoders().ControlWrites(2).empty());
}

TEST_F(Gs2971Test, SelfTestsRestoreTheTestRegister) {
  Start();
  chip_.SpiWrite(0x0F, 0x1234);
  iosdk::CString text;
  EXPECT_EQ(rx_->RegTest(), 1u);
  EXPECT_EQ(rx_->RegLogTest(1, text), 1u);
  EXPECT_EQ(rx_->m_PassCount, 2u);
  EXPECT_EQ(chip_.Peek(0x0F), 0x1234);
  chip_.SetStuckBits(0x0F, 0x0001, 0x0001);
  EXPECT_EQ(rx_->RegTest(), 0u);
  EXPECT_EQ(rx_->RegLogTest(1, text), 0u);
  EXPECT_EQ(chip_.Peek(0x0F) & 0xFFFE, 0x1234);
}

TEST_F(Gs2971Test, OlderEngineReadFailsAfterElevenPolls) {
  Start(0x70100);
  chip_.SpiWrite(0x0F, 0xBEEF);
  uint32_t value = 0;
  EXPECT_TRUE(spi_->ReadChipRegister(0x0F, &value));
  EXPECT_EQ(value, 0xBEEFu);
  EXPECT_TRUE(spi_->WriteChipRegister(0x0F, 0x4321));
  EXPECT_EQ(chip_.Peek(0x0F), 0x4321);
  Model().ChipSpi().SetReadValidFault(true);
  card_->Registers().ClearLog();
  value = 77;
  EXPECT_FALSE(spi_->ReadChipRegister(0x0F, &value));
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(card_->Registers().CountReads(0x605C), 11u);
  // The chip base still answers 1 and gives what it read.
  uint32_t through_base = 5;
  EXPECT_EQ(rx_->ReadRegister(0x0F, &through_base), 1u);
  EXPECT_EQ(through_base, 0u);
}

TEST_F(Gs2971Test, ChipPathIsCommandWordThenControlZeroOneZeroAndAPause) {
  Start();
  chip_.SpiWrite(0x123, 0x0BAD);
  card_->Registers().ClearLog();
  const int64_t start = kernelsim::now();
  uint32_t value = 0xFFFF0000;  // only its low 16 bits travel
  EXPECT_TRUE(spi_->ReadChipRegister(0x5123, &value));
  EXPECT_GE(kernelsim::now() - start, 9000);
  EXPECT_EQ(value, 0x0BADu);
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto& a : card_->Registers().Log())
    if (a.write) writes.push_back({a.offset, a.value});
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x6058, 0x81230000u}, {0x6050, 0}, {0x6050, 1}, {0x6050, 0}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(card_->Registers().CountReads(0x6054), 1u);
  EXPECT_EQ(card_->Registers().CountReads(0x605C), 1u);
}

TEST_F(Gs2971Test, MiddleVersionsUseTheOlderRegisterLayout) {
  Start(0x70250);
  card_->Registers().ClearLog();
  EXPECT_TRUE(spi_->WriteChipRegister(0x22, 0x0055));
  EXPECT_EQ(chip_.Peek(0x22), 0x0055);
  EXPECT_EQ(card_->Registers().CountWrites(0x6054), 3u);
  EXPECT_EQ(card_->Registers().CountWrites(0x6050), 0u);
}

}  // namespace
