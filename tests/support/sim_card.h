// Simulated cards for driver tests: cards from the catalogue added to a loaded driver through the
// PCI door, and a double of a card model for the types without one: its board support keeps the
// settings in the simulated card's 24C16 (a CBoardEeprom over the card's I2C bus).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Facade/CardFactory.h"
#include "IOApi/Engines/CCardCommands.h"
#include "IOApi/Foundation/BaseCard.h"
#include "IOApi/Foundation/CBoardEeprom.h"
#include "IOApi/Foundation/CardDescription.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"


namespace simcard {

// The simulated card whose settings a double card object of a card number reaches.
inline std::map<uint32_t, cardsim::Card*>& BoundCards() {
  static std::map<uint32_t, cardsim::Card*> cards;
  return cards;
}

class SettingsBoardSupport : public iosdk::CBoardSupport {
 public:
  explicit SettingsBoardSupport(cardsim::I2cBus* bus) : m_iic(*bus), m_store(&m_iic, 0xA0, 0xA1) {}
  uint32_t ReadSettingsBytes(uint32_t address, uint8_t* data, uint32_t count) override {
    return m_store.ReadBytes(address, data, count);
  }
  uint32_t WriteSettingsBytes(uint32_t address, const uint8_t* data, uint32_t count) override {
    return m_store.WriteBytes(address, data, count);
  }
  uint32_t GetCardType(uint32_t* type) override {
    *type = m_uiCardType;
    return 1;
  }
  uint32_t SetHardwareContext(void* context, void* area) override {
    m_context = context;
    m_area = area;
    return 1;
  }
  sdktest::TestA7Iic m_iic;
  iosdk::CBoardEeprom m_store;
  void* m_context = nullptr;
  void* m_area = nullptr;
};

// A card object whose only component that reaches hardware is the settings store.
class DoubleCard : public iosdk::BaseCard {
 public:
  DoubleCard(uint32_t number, uint32_t type, cardsim::I2cBus* bus)
      : BaseCard(number), m_board(bus), m_commands(nullptr, &m_board) {
    m_board.m_uiCardType = type;
    std::memset(&m_aio, 0, sizeof m_aio);
  }
  uint32_t OpenCard(uint32_t) override {
    m_uiOpen = 1;
    return 1;
  }
  uint32_t Close() override { return 1; }
  uint32_t GetCardDescription(uint32_t, iosdk::CardDescription*) override { return 1; }
  SettingsBoardSupport m_board;
  iosdk::CCardCommands m_commands;
  iosdk::AioCardDescription m_aio;
};

inline cardsim::I2cBus* BusOf(uint32_t number) {
  auto it = BoundCards().find(number);
  if (it != BoundCards().end()) return &it->second->I2c();
  static cardsim::I2cBus empty;
  return &empty;
}

namespace hooks {
inline iosdk::BaseCard* Create(uint32_t number, uint32_t type) { return new DoubleCard(number, type, BusOf(number)); }
inline iosdk::CBoardSupport* Board(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_board; }
inline iosdk::CCardCommands* Commands(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_commands; }
inline iosdk::AioCardDescription* Aio(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_aio; }
}  // namespace hooks

// Registers the double for `type` while it lives; the previous class comes back afterwards.
class DoubleClass {
 public:
  explicit DoubleClass(uint32_t type) : m_type(type) {
    m_class.Create = hooks::Create;
    m_class.GetBoardSupport = hooks::Board;
    m_class.GetCardCommands = hooks::Commands;
    if (iosdk::IsAioCardType(type)) m_class.GetAioCardDescription = hooks::Aio;
    iosdk::RegisterCardClass(type, &m_class, &m_previous);
  }
  ~DoubleClass() { iosdk::RegisterCardClass(m_type, m_previous); }
  DoubleClass(const DoubleClass&) = delete;
  DoubleClass& operator=(const DoubleClass&) = delete;

 private:
  uint32_t m_type;
  iosdk::CardClass m_class = {};
  const iosdk::CardClass* m_previous = nullptr;
};

// A loaded driver and the simulated cards of a test.
class CardTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    BoundCards().clear();
    driver_ = kssim::create_driver();
    ASSERT_EQ(DriverEntry(driver_, kssim::registry_path()), STATUS_SUCCESS);
  }
  void TearDown() override {
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    kssim::delete_driver(driver_);
    EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
    EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
    EXPECT_EQ(kernelsim::live_dma_adapters(), 0u);
    EXPECT_EQ(kernelsim::live_mdls(), 0u);
    EXPECT_EQ(kernelsim::connected_interrupts(), 0u);
    BoundCards().clear();
    cards_.clear();
    KernelTest::TearDown();
  }

  // A card of a catalogue row; the card numbers the driver will give are bound in order, so the
  // double's settings store finds its card.
  cardsim::Card& make_card(const std::string& row, cardsim::CardOverrides overrides = {}) {
    const cardsim::CatalogueRow* r = cardsim::FindRow(row);
    EXPECT_NE(r, nullptr) << row;
    cards_.push_back(cardsim::BuildCard(*r, overrides));
    return *cards_.back();
  }
  PKSDEVICE add(cardsim::Card& card) {
    PKSDEVICE d = nullptr;
    EXPECT_EQ(kssim::add_device(driver_, &d, &card.Pci()), STATUS_SUCCESS);
    if (d) devices_.push_back(d);
    return d;
  }
  // Binds the card to the next free card number and starts its device.
  NTSTATUS start(PKSDEVICE d, cardsim::Card& card) {
    BoundCards()[next_number()] = &card;
    return kssim::start_device(d);
  }
  PKSDEVICE add_and_start(cardsim::Card& card, NTSTATUS expect = STATUS_SUCCESS) {
    PKSDEVICE d = add(card);
    if (d) EXPECT_EQ(start(d, card), expect);
    return d;
  }
  void remove(PKSDEVICE d) {
    devices_.erase(std::find(devices_.begin(), devices_.end(), d));
    kssim::remove_device(d);
  }
  static CTolvaneAPI* tolvane(PKSDEVICE d) { return get_device_context(d)->m_tolvane; }
  static SideDeviceExtension* ext(PKSDEVICE d) { return tolvane(d)->side_extension(); }

  PDRIVER_OBJECT driver_ = nullptr;
  std::vector<PKSDEVICE> devices_;
  std::vector<std::unique_ptr<cardsim::Card>> cards_;

 private:
  // The number get_card_num will hand out next: the first not held by a started card.
  uint32_t next_number() {
    for (uint32_t n = 0; n < kCardNumbers; n++) {
      bool taken = false;
      for (PKSDEVICE d : devices_)
        if (get_device_context(d) && tolvane(d)->io_api && tolvane(d)->card_num == n) taken = true;
      if (!taken) return n;
    }
    return kNoCardNumber;
  }
};

}  // namespace simcard
