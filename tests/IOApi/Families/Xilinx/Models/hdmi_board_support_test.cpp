// The HDMI boards' support (Px6100, Px6600) on their simulated cards: the output chips each mode
// programs, the output clock window, and the chip pass-through reaching only the HDMI receiver.
#include <gtest/gtest.h>

#include <vector>

#include "IOApi/Core/ChipRegisterRequest.h"
#include "tests/IOApi/Families/Xilinx/Models/sdi_board_fixture.h"

namespace sdiboardtest {
namespace {

using cardsim::Adv7341;
using cardsim::Adv7393;
using cardsim::Adv7513;
using cardsim::Genlock1983;

constexpr uint32_t kWindowBit = 23;  // 0x6004: the output clock window's low bit

TEST_F(SdiBoardTest, Px6100OutputModeProgramsItsThreeChipsOnce) {
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  ASSERT_EQ(b->SetVideoMode(31, 1), 1u);
  EXPECT_GT(ChipWrites<Adv7513>(), 0u);
  EXPECT_GT(ChipWrites<Adv7341>(), 0u);
  EXPECT_EQ(card_->Chip<Genlock1983>()->Peek(0x07), 0x16);
  EXPECT_EQ(card_->Chip<Genlock1983>()->Peek(0x09), 0x12);
  // The same mode again: nothing reaches a chip.
  ClearLogs();
  ASSERT_EQ(b->SetVideoMode(31, 1), 1u);
  EXPECT_EQ(AllChipAccesses(), 0u);
  // A mode outside the table: refused after the transmitter was told it.
  ASSERT_EQ(b->SetVideoMode(9, 1), 0u);
  EXPECT_EQ(b->m_pAdv7513->m_ulVideoMode, 9u);
  EXPECT_EQ(ChipWrites<Adv7341>(), 0u);
}

TEST_F(SdiBoardTest, Px6600OutputModesSelectTheClockWindowAndSkipTheTransmitterAt2398) {
  struct Case {
    uint32_t mode;
    bool window;       // 0x6004 bit 23
    bool transmitter;  // the ADV7513 is programmed
  };
  const Case cases[] = {{37, true, false}, {36, false, true}, {16, true, true}, {14, false, true}};
  iosdk::CPx6600ioBoardSupport* b = Px6600();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ClearLogs();
    ASSERT_EQ(b->SetVideoMode(c.mode, 1), 1u);
    EXPECT_EQ((card_->Registers().Peek(0x6004) >> kWindowBit & 1) != 0, c.window);
    EXPECT_EQ(ChipWrites<Adv7513>() > 0, c.transmitter);
    EXPECT_GT(ChipWrites<Adv7393>(), 0u);
  }
}

TEST_F(SdiBoardTest, ReceiverPassThroughReachesOnlyTheHdmiReceiversMaps) {
  struct Case {
    uint32_t selector, device;
    uint32_t result;
  };
  const Case cases[] = {{3, 0xA0, 0}, {0x83, 0xA0, 0}, {3, 0x42, 0}, {3, 0x98, 1}, {0x83, 0x68, 1}};
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ClearLogs();
    const auto image = [&] {
      std::vector<uint8_t> bytes(cardsim::Eeprom24c16::kSize);
      for (uint32_t a = 0; a < bytes.size(); a++) bytes[a] = card_->Eeprom().Peek(a);
      return bytes;
    };
    const std::vector<uint8_t> eeprom = image();
    iosdk::ChipRegisterRequest request{};
    request.uiSelector = c.selector;
    request.uiDevice = c.device;
    request.uiRegister = 0x10;
    request.uiValue = 0x5A;
    EXPECT_EQ(b->ChipRegisterAccess(&request, 1), c.result);
    if (c.result == 0) {
      EXPECT_EQ(AllChipAccesses(), 0u);
      EXPECT_EQ(image(), eeprom) << "the settings EEPROM untouched";
    }
  }
}

}  // namespace
}  // namespace sdiboardtest
