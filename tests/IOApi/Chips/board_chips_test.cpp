// The chips of the catalogue's A7 boards, driven through the card's own buses: the Grabix HDMI
// row's receiver, transmitter and codec on its I2C bus, the Grabix SDI row's receiver on the chip
// SPI engine with decoder block 2 following its source. Each board's input is one signal source that
// the receiver chip, the FPGA's receiver block and the capture rings all read.
#include <gtest/gtest.h>

#include <string>

#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Gs2971.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Chips/CGs2971.h"
#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace {

class BoardChipsTest : public a7test::A7FpgaTest {};

TEST_F(BoardChipsTest, GrabixHdmiChipsAnswerOnTheCardsI2cBus) {
  Open("grabix");
  ASSERT_NE(card_->Chip<cardsim::Adv7611>(), nullptr);
  ASSERT_NE(card_->Chip<cardsim::Adv7513>(), nullptr);
  ASSERT_NE(card_->Chip<cardsim::AudioCodec34>(), nullptr);
  EXPECT_EQ(card_->Chip<cardsim::Gs2971>(), nullptr);
  sdktest::TestA7Iic master(card_->I2c());
  auto* rx = new iosdk::CAdv7611(fpga_, &master, 0, 0);
  auto* tx = new iosdk::CAdv7513(&master);
  auto* codec = new iosdk::CAudioCodec34(&master);
  rx->Initial();
  card_->A7()->SetInput(0, true);
  ASSERT_TRUE(card_->A7()->SetMode(0, 43));  // 1080p59.94
  uint32_t mode = 0;
  EXPECT_EQ(rx->GetInputVideoMode(&mode, nullptr, nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(mode, 43u);
  card_->Chip<cardsim::Adv7513>()->SetDisplay(true);
  EXPECT_EQ(tx->SetMode1080p60(), 1u);
  codec->Initial();
  EXPECT_EQ(card_->Chip<cardsim::AudioCodec34>()->Writes().size(), 9u);
  // Decoder block 0 reads the HDMI source.
  EXPECT_EQ(card_->Registers().Read(0x6204, 0) & 0x3, 0x3u);
  delete codec;
  delete tx;
  delete rx;
}

TEST_F(BoardChipsTest, GrabixSdiReceiverSitsOnTheChipSpiEngine) {
  Open("grabixsdi");
  ASSERT_NE(card_->Chip<cardsim::Gs2971>(), nullptr);
  ASSERT_NE(card_->Chip<cardsim::AudioCodec34>(), nullptr);
  EXPECT_EQ(card_->Chip<cardsim::Adv7611>(), nullptr);
  auto* spi = new iosdk::CSpiFlashAccessEx(device_, fpga_);
  auto* rx = new iosdk::CGs2971(fpga_, spi, 2);
  EXPECT_EQ(rx->GetLockStatus(), 0u);
  card_->A7()->SetInput(0, true);
  ASSERT_TRUE(card_->A7()->SetMode(0, 30));  // 1080p25
  uint32_t mode = 0;
  EXPECT_EQ(rx->GetInputVideoMode(&mode), 1u);
  EXPECT_EQ(mode, 30u);
  EXPECT_EQ(rx->GetLockStatus(), 1u);
  EXPECT_EQ(rx->IsInputStable(), 1u);
  delete rx;
  delete spi;
}

// One source drives the receiver's measurements, the receiver block's lock and stable bits and the
// capture rings' mode.
TEST_F(BoardChipsTest, OneSourceDrivesReceiverBlockAndRings) {
  struct Case {
    const char* row;
    uint32_t block;
    uint32_t mode;
    uint16_t sdi_standard;  // GS2971 0x06: code in bits 8-13
  } cases[] = {{"grabix", 0, 44, 43 << 8}, {"grabix", 0, 14, 4 << 8}, {"grabixsdi", 2, 44, 43 << 8},
               {"grabixsdi", 2, 14, 4 << 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " mode " + std::to_string(c.mode));
    Open(c.row);
    const uint32_t status = 0x6204 + 0x80 * c.block;
    auto* spi = new iosdk::CSpiFlashAccessEx(device_, fpga_);
    sdktest::TestA7Iic master(card_->I2c());
    iosdk::CVideoDecoderChip* rx = nullptr;
    if (c.block == 0) {
      auto* hdmi = new iosdk::CAdv7611(fpga_, &master, 0, 0);
      hdmi->Initial();
      rx = hdmi;
    } else {
      rx = new iosdk::CGs2971(fpga_, spi, 2);
    }
    EXPECT_EQ(card_->Registers().Read(status, 0), 0u);
    EXPECT_EQ(rx->GetLockStatus(), 0u);

    Model().SetInput(0, true);
    ASSERT_TRUE(Model().SetMode(0, c.mode));
    const int64_t changed = kernelsim::now();
    EXPECT_EQ(Model().Mode(0).mode, c.mode);  // the rings' timing
    uint32_t mode = 0;
    if (c.block == 0)
      EXPECT_EQ(static_cast<iosdk::CAdv7611*>(rx)->GetInputVideoMode(&mode, nullptr, nullptr, nullptr, nullptr), 1u);
    else
      EXPECT_EQ(static_cast<iosdk::CGs2971*>(rx)->GetInputVideoMode(&mode), 1u);
    EXPECT_EQ(mode, c.mode);
    if (c.block == 2) EXPECT_EQ(card_->Chip<cardsim::Gs2971>()->SpiRead(0x06), c.sdi_standard);
    EXPECT_EQ(rx->GetLockStatus(), 1u);
    EXPECT_EQ(card_->Registers().Read(status, 0) & 0x3, 0x3u);  // locked, changed within the second

    kernelsim::advance(changed + 9990000 - kernelsim::now());  // 999 ms after the change
    EXPECT_EQ(rx->IsInputStable(), 1u);
    kernelsim::advance_ms(1);
    EXPECT_EQ(rx->IsInputStable(), 0u);
    EXPECT_EQ(card_->Registers().Read(status, 0) & 0x3, 0x1u);

    // A mode change opens the second again; the fault holds the bit.
    ASSERT_TRUE(Model().SetMode(0, c.mode == 44 ? 14 : 44));
    EXPECT_EQ(rx->IsInputStable(), 1u);
    kernelsim::advance_ms(1000);
    EXPECT_EQ(rx->IsInputStable(), 0u);
    std::string error;
    ASSERT_TRUE(card_->SetFault("unstable", "", &error)) << error;
    EXPECT_EQ(rx->IsInputStable(), 1u);

    Model().SetInput(0, false);
    EXPECT_EQ(card_->Registers().Read(status, 0), 0u);
    EXPECT_EQ(rx->GetLockStatus(), 0u);
    if (c.block == 2) EXPECT_EQ(card_->Chip<cardsim::Gs2971>()->SpiRead(0x06), 0x3F00);
    delete rx;
    delete spi;
    Close();
  }
}

}  // namespace
