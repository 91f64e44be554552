// The chips of the catalogue's A7 boards, driven through the card's own buses: the Grabix HDMI
// row's receiver, transmitter and codec on its I2C bus, the Grabix SDI row's receiver on the chip
// SPI engine with decoder block 2 following its source.
#include <gtest/gtest.h>

#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Chips/CGv7601.h"
#include "IOApi/Firmware/CSpiFlashAccessEx.h"
#include "tests/IOApi/Fpga/a7_fixture.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace {

class BoardChipsTest : public a7test::A7FpgaTest {};

TEST_F(BoardChipsTest, GrabixHdmiChipsAnswerOnTheCardsI2cBus) {
  Open("grabix");
  ASSERT_NE(card_->HdmiReceiver(), nullptr);
  ASSERT_NE(card_->HdmiTransmitter(), nullptr);
  ASSERT_NE(card_->Codec34(), nullptr);
  EXPECT_EQ(card_->SdiReceiver(), nullptr);
  sdktest::TestA7Iic master(card_->I2c());
  auto* rx = new iosdk::CAdv7611(fpga_, &master, 0, 0);
  auto* tx = new iosdk::CAdv7513(&master);
  auto* codec = new iosdk::CAudioCodec34(&master);
  rx->Initial();
  card_->HdmiReceiver()->SetSource(cardsim::NamedSignal("1080p59.94"));
  uint32_t mode = 0;
  EXPECT_EQ(rx->GetInputVideoMode(&mode, nullptr, nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(mode, 43u);
  card_->HdmiTransmitter()->SetDisplay(true);
  EXPECT_EQ(tx->SetMode1080p60(), 1u);
  codec->Initial();
  EXPECT_EQ(card_->Codec34()->Writes().size(), 9u);
  // Decoder block 0 reads the HDMI source.
  EXPECT_EQ(card_->Registers().Read(0x6204, 0) & 0x3, 0x3u);
  delete codec;
  delete tx;
  delete rx;
}

TEST_F(BoardChipsTest, GrabixSdiReceiverSitsOnTheChipSpiEngine) {
  Open("grabixsdi");
  ASSERT_NE(card_->SdiReceiver(), nullptr);
  ASSERT_NE(card_->Codec34(), nullptr);
  EXPECT_EQ(card_->HdmiReceiver(), nullptr);
  auto* spi = new iosdk::CSpiFlashAccessEx(device_, fpga_);
  auto* rx = new iosdk::CGs2971(fpga_, spi, 2);
  EXPECT_EQ(rx->GetLockStatus(), 0u);
  card_->SdiReceiver()->SetSource(cardsim::NamedSignal("1080p25"));
  uint32_t mode = 0;
  EXPECT_EQ(rx->GetInputVideoMode(&mode), 1u);
  EXPECT_EQ(mode, 30u);
  EXPECT_EQ(rx->GetLockStatus(), 1u);
  EXPECT_EQ(rx->IsInputStable(), 1u);
  delete rx;
  delete spi;
}

}  // namespace
