// Fixture for tests that run the capture driver: loads it (DriverEntry) and adds cards. Every card
// is a simulated card of the catalogue on the PCI bus, reached by the driver through the stand-in's
// doors; a card type with a card model (the Grabix HDMI 0x7080, the Grabix SDI 0x7070, the Px6000,
// Px6400 and Px6500) opens with its model, a type without one with the card-model double of card_model_double.h, whose settings live
// in the card's EEPROM.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "tests/support/card_model_double.h"
#include "tests/support/device_fixture.h"

class DriverTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    simcard::BoundCards().clear();
    ASSERT_EQ(load(DriverEntry), STATUS_SUCCESS);
  }
  void TearDown() override {
    pins_.clear();
    filters_.clear();
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    simcard::BoundCards().clear();
    cards_.clear();
    classes_.clear();
    DeviceTest::TearDown();
  }

  // A simulated card of `row` (code or name); unless `model` is false, a type without a card model
  // opens with the card-model double for the rest of the test.
  cardsim::Card& make_card(const std::string& row, cardsim::CardOverrides overrides = {}, bool model = true) {
    cards_.push_back(cardsim::BuildCard(row, overrides));
    cardsim::Card& card = *cards_.back();
    uint32_t type = card.Config().type_code;
    if (model && type != 0x0010 && !classes_.count(type) && !iosdk::FindCardClass(type))
      classes_[type] = std::make_unique<simcard::DoubleClass>(type);
    return card;
  }
  // Adds a device on the card's PCI function.
  PKSDEVICE add_device(cardsim::Card& card) {
    PKSDEVICE d = nullptr;
    EXPECT_EQ(kssim::add_device(driver_, &d, &card.Pci()), STATUS_SUCCESS);
    if (d) {
      devices_.push_back(d);
      card_of_[d] = &card;
    }
    return d;
  }
  // A device of a new virtual card.
  PKSDEVICE add_device() { return add_device(make_card("virtual")); }
  // A device with no card behind it: it starts without resources.
  PKSDEVICE add_device_without_card() { return DeviceTest::add_device(); }
  // Starts a device with its card's resources (none without a card).
  NTSTATUS start(PKSDEVICE d) {
    auto it = card_of_.find(d);
    if (it != card_of_.end()) simcard::BoundCards()[next_card_number()] = it->second;
    return kssim::start_device(d);
  }
  cardsim::Card* card_of(PKSDEVICE d) {
    auto it = card_of_.find(d);
    return it == card_of_.end() ? nullptr : it->second;
  }

  // Adds a card of `type` and starts it; `before_start` sees the added device first (stored
  // settings a card brings with it).
  PKSDEVICE add_card(uint32_t type, const std::function<void(PKSDEVICE)>& before_start = {}) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", type);
    cardsim::Card& card = cardsim::FindRow(code) ? make_card(code) : make_card("virtual", {.type_code = type});
    PKSDEVICE d = add_device(card);
    if (!d) return nullptr;
    if (before_start) before_start(d);
    EXPECT_EQ(start(d), STATUS_SUCCESS);
    return d;
  }

  static CMixDevice* mix(PKSDEVICE d) { return get_device_context(d); }
  static CTolvaneAPI* card_access(PKSDEVICE d) { return get_device_context(d)->m_tolvane; }

  std::vector<std::unique_ptr<cardsim::Card>> cards_;

 private:
  // The card number the next open gets: the first not held by an open card.
  uint32_t next_card_number() {
    for (uint32_t n = 0; n < kCardNumbers; n++) {
      bool taken = false;
      for (PKSDEVICE d : devices_) {
        CMixDevice* m = get_device_context(d);
        if (m && m->m_tolvane && m->m_tolvane->io_api && m->m_tolvane->card_num == n) taken = true;
      }
      if (!taken) return n;
    }
    return kNoCardNumber;
  }
  std::map<PKSDEVICE, cardsim::Card*> card_of_;
  std::map<uint32_t, std::unique_ptr<simcard::DoubleClass>> classes_;
};
