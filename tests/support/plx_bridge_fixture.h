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
#include "IOApi/Core/KernelShims.h"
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

// One card of a model's own card class on a simulated card behind a fresh bridge driver; the card
// closes before the driver goes. `CollectBoxes` records the message boxes the SDK shows.
template <class ModelCard>
class PlxModelTest : public PlxBridgeTest {
 protected:
  void TearDown() override {
    Drop();
    iosdk::SetShimTextSink(nullptr, nullptr);
    PlxBridgeTest::TearDown();
  }
  static cardsim::CardConfig Config(const char* row, const cardsim::CardOverrides& overrides = {}) {
    return cardsim::RowConfig(*cardsim::FindRow(row), overrides);
  }
  // A fresh simulated card of `config` behind a fresh bridge driver, not opened.
  void InstallConfig(const cardsim::CardConfig& config) {
    Drop();
    driver_ = std::make_unique<cardsim::PlxBridgeDriver>();
    driver_->Install();
    cards_.push_back(std::make_unique<cardsim::Card>(config));
    driver_->Add(cards_.back()->BridgeChip());
  }
  // The same, opened with the model's card class; the open's result.
  uint32_t OpenConfig(const cardsim::CardConfig& config) {
    InstallConfig(config);
    card_ = std::make_unique<ModelCard>(0);
    return card_->OpenCard(0);
  }
  void Drop() {
    if (card_) card_->CloseCard(1);
    card_.reset();
    driver_.reset();
    cards_.clear();
  }
  void CollectBoxes() {
    boxes_.clear();
    iosdk::SetShimTextSink(&KeepBox, &boxes_);
  }
  cardsim::Card& Sim() { return *cards_[0]; }
  cardsim::PlxFpgaModel& Fpga() { return *Sim().BridgeFpga(); }
  static int64_t NowMs() { return kernelsim::now() / 10000; }

  std::unique_ptr<ModelCard> card_;
  std::vector<std::string> boxes_;

 private:
  static void KeepBox(void* boxes, const char* call, const char* text) {
    if (std::string(call) == "AfxMessageBox") static_cast<std::vector<std::string>*>(boxes)->push_back(text);
  }
};
