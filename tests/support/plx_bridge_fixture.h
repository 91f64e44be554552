// Bridge cards of the catalogue behind the simulated bridge driver: the fixture builds the cards,
// adds their bridge chips to one driver and installs it behind the bridge API's door; teardown
// takes it away again, so the next test meets the inert door.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "tests/support/kernel_fixture.h"

// The device of a 0x5000 card: one id-table entry (card type, the card maker's vendor, device).
class Px5000TestDevice : public iosdk::CPlx8311CardDevice {
 public:
  Px5000TestDevice() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = 0x5000;
    m_auiIdentityVendor[0] = 0x5456;
    m_auiIdentityThird[0] = 0x5000;
  }
};

class PlxBridgeTest : public KernelTest {
 protected:
  void TearDown() override {
    driver_.reset();
    cards_.clear();
    KernelTest::TearDown();
  }
  // Builds `count` cards of `row` and installs the driver with their chips.
  void AddCards(const std::string& row, int count) {
    if (!driver_) {
      driver_ = std::make_unique<cardsim::PlxBridgeDriver>();
      driver_->Install();
    }
    for (int i = 0; i < count; i++) {
      cards_.push_back(cardsim::BuildCard(row));
      driver_->Add(cards_.back()->BridgeChip());
    }
  }
  cardsim::PlxBridgeChip* Chip(size_t i) { return cards_[i]->BridgeChip(); }
  cardsim::PlxBridgeDriver& Driver() { return *driver_; }

  std::unique_ptr<cardsim::PlxBridgeDriver> driver_;
  std::vector<std::unique_ptr<cardsim::Card>> cards_;
};
