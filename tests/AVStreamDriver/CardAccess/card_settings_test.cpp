// Card settings loaded at the open from the preset's 24C16 through the settings store of a
// board-support double, card-parameter requests, and the pending colour controls of the check
// thread.
#include <string>

#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"
#include "tests/support/sim_card.h"

namespace {

class CardSettings : public simcard::CardTest {
 protected:
  // A 0x7030 card whose EEPROM holds `bytes` (address, value), started.
  CTolvaneAPI* open_with(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes) {
    cardsim::Card& card = make_card("0x7030");
    for (auto& [address, value] : bytes) card.Eeprom().Poke(address, value);
    device_ = add_and_start(card);
    return device_ ? tolvane(device_) : nullptr;
  }
  simcard::DoubleClass class_{0x7030};
  PKSDEVICE device_ = nullptr;
};

TEST_F(CardSettings, StoredValuesInRangeAreLoadedOthersKeepTheirDefaults) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<uint32_t, uint8_t>> bytes;
    uint32_t deinterlace, flip, crop_left, crop_top;
    uint16_t delay;
    uint8_t autodrop;
    uint32_t ddc;
  } cases[] = {
      {"in range", {{0x61, 0}, {0x62, 2}, {0x47, 0xCF}, {0x48, 0x07}, {0x4B, 8}, {0x4C, 0}, {172, 0xB8}, {173, 0x0B},
                    {175, 1}, {174, 7}},
       0, 2, 1999, 8, 3000, 1, 7},
      {"out of range", {{0x61, 6}, {0x62, 3}, {0x47, 0xD0}, {0x48, 0x07}, {0x4B, 0xFF}, {0x4C, 0xFF}, {172, 0xB9},
                        {173, 0x0B}, {175, 2}, {174, 255}},
       1, 0, 0, 0, 0, 0, 0},
      {"stored deinterlace mode 3", {{0x61, 3}}, 3, 0, 0, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTolvaneAPI* t = open_with(c.bytes);
    ASSERT_NE(t, nullptr);
    for (CConfig* cfg : {static_cast<CConfig*>(t), static_cast<CConfig*>(&t->channel(0))}) {
      EXPECT_EQ(cfg->deinterlace, c.deinterlace);
      EXPECT_EQ(cfg->flip, c.flip);
      EXPECT_EQ(cfg->crop_left, c.crop_left);
      EXPECT_EQ(cfg->crop_top, c.crop_top);
      EXPECT_EQ(cfg->autodrop_enabled, c.autodrop);
      EXPECT_EQ(cfg->ddc_still, c.ddc);
    }
    EXPECT_EQ(t->channel(0).audio_delay, c.delay);
    EXPECT_EQ(t->channel(0).m_delay_persistent, (uint32_t)c.delay * 10000);
    remove(device_);
  }
}

// On the Grabix HDMI's own model: a settings byte the I2C engine fails to read (its done bit never
// comes) leaves its setting at the default, while the settings read beside it load.
TEST_F(CardSettings, ASettingWhoseByteCannotBeReadKeepsItsDefault) {
  cardsim::Card& card = make_card("grabix", {}, false);
  for (auto [address, value] : {std::pair<uint32_t, uint8_t>{0x49, 16}, {0x4A, 0}, {0x4B, 8}, {0x4C, 0}})
    card.Eeprom().Poke(address, value);
  card.WordEngine()->LoseDoneOfRead(0xA0, 0x49);
  device_ = add_and_start(card);
  ASSERT_NE(device_, nullptr);
  CTolvaneAPI* t = tolvane(device_);
  for (CConfig* cfg : {static_cast<CConfig*>(t), static_cast<CConfig*>(&t->channel(0))}) {
    EXPECT_EQ(cfg->crop_right, 0u);
    EXPECT_EQ(cfg->crop_top, 8u);
  }
}

TEST_F(CardSettings, PinPreferencesPastTheirTablesReadAsZero) {
  CTolvaneAPI* t = open_with({{224, 7}, {225, 22}, {226, 6}, {228, 6}, {229, 21}, {230, 5}});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pin_preferences[CConfig::kColorSpaceCapture], 0u);
  EXPECT_EQ(t->pin_preferences[CConfig::kResolutionCapture], 0u);
  EXPECT_EQ(t->pin_preferences[CConfig::kFrameRateCapture], 0u);
  EXPECT_EQ(t->pin_preferences[CConfig::kColorSpacePreview], 6u);
  EXPECT_EQ(t->pin_preferences[CConfig::kResolutionPreview], 21u);
  EXPECT_EQ(t->pin_preferences[CConfig::kFrameRatePreview], 5u);
}

TEST_F(CardSettings, WriteEeStoresOneByteInTheEeprom) {
  CTolvaneAPI* t = open_with({});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->write_ee(0x62, 2), 1);
  EXPECT_EQ(cards_.back()->Eeprom().Peek(0x62), 2);
  EXPECT_EQ(t->read_ee(0x62), 2);
}

TEST_F(CardSettings, RequestsWithoutAFacadeSendNothing) {
  CConfig c;
  EXPECT_EQ(c.write_ee(0x61, 1), 0);
  EXPECT_EQ(c.read_ee(0x61), 0);
  EXPECT_EQ(c.get_temperature(), 0.0f);
  uint32_t lock = 7;
  EXPECT_EQ(c.get_sync_lock(&lock), -1);
  EXPECT_EQ(lock, 7u);
  ULONGLONG link = 5;
  EXPECT_EQ(*c.get_pcie_link(&link), 0u);
  EXPECT_EQ(c.send_card_param(0, 1198), 0u);
  EXPECT_EQ(c.load_crop_left(), 0);
}

// Each value taken reaches the board once; a value discarded instead would leave the board's
// calls short of it.
TEST_F(CardSettings, PendingColoursAreTakenWithinAMillisecondUnderTheApiMutex) {
  CTolvaneAPI* t = open_with({});
  ASSERT_NE(t, nullptr);
  auto& calls = static_cast<simcard::DoubleCard*>(t->io_api->GetCardObject())->m_board.m_picture_calls;
  calls.clear();
  uint32_t& contrast = t->channel(0).m_pending_color[CConfig::kContrast];
  contrast = 140;
  kernelsim::advance_ms(1);
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_EQ(contrast, CConfig::kNoPendingColor);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].control, 'c');
  EXPECT_EQ(calls[0].value, 140u);

  // While the API mutex is held the check thread waits for it with the value taken.
  {
    KMutexGuard api(t->m_api_mutex);
    contrast = 150;
    kernelsim::advance_ms(2);
    ASSERT_TRUE(kernelsim::settle());
    EXPECT_EQ(contrast, CConfig::kNoPendingColor);
    EXPECT_EQ(calls.size(), 1u);
  }
  kernelsim::advance_ms(2);
  ASSERT_TRUE(kernelsim::settle());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].control, 'c');
  EXPECT_EQ(calls[1].value, 150u);
}

TEST_F(CardSettings, EqualiserRequestsCarryTheChannelAndLogTheirValues) {
  CTolvaneAPI* t = open_with({});
  ASSERT_NE(t, nullptr);
  EqSetting eq = {1, 2, 30, {7, 8}};
  t->channel(0).set_eq(eq);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane   CConfig::set_eq  12057 ch:0,eq type = 2,value = 30"));
  // A board that does not serve the query answers zeros; the unused words stay.
  t->channel(0).get_eq(&eq);
  EXPECT_EQ(eq.enable, 0u);
  EXPECT_EQ(eq.reserved[0], 7u);
  EXPECT_EQ(eq.reserved[1], 8u);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane   CConfig::get_eq  12081 ch:0,eq type = 0,value = 0"));
}

TEST_F(CardSettings, CardNumbersAreSharedByAllCardsAndGivenBack) {
  uint32_t taken[kCardNumbers];
  for (uint32_t i = 0; i < kCardNumbers; i++) taken[i] = get_card_num();
  for (uint32_t i = 0; i < kCardNumbers; i++) EXPECT_EQ(taken[i], i);
  EXPECT_EQ(get_card_num(), kNoCardNumber);
  release_card_num(5);
  EXPECT_EQ(get_card_num(), 5u);
  for (uint32_t i = 0; i < kCardNumbers; i++) release_card_num(i);
}

}  // namespace
