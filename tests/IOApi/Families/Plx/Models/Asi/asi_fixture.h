// Simulated ASI cards behind the simulated bridge driver, opened through the SDK facade with their
// registered card classes; the opened card's board support, FPGA map and simulated card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiCard.h"
#include "tests/support/kernel_fixture.h"

class AsiCardTest : public KernelTest {
 protected:
  void TearDown() override {
    CloseAll();
    driver_.reset();
    cards_.clear();
    KernelTest::TearDown();
  }
  // Builds a card of `row` and adds its bridge chip to the driver.
  cardsim::Card& Add(const std::string& row, const cardsim::CardOverrides& overrides = {}) {
    if (!driver_) {
      driver_ = std::make_unique<cardsim::PlxBridgeDriver>();
      driver_->Install();
    }
    cards_.push_back(cardsim::BuildCard(row, overrides));
    driver_->Add(cards_.back()->BridgeChip());
    return *cards_.back();
  }
  // Opens card `number` of `type` (the number-th card found) through the facade; null when the
  // open fails.
  iosdk::CIoAPI* Open(uint32_t type, uint32_t number = 0) {
    auto* api = new iosdk::CIoAPI(type, number);
    apis_.push_back(api);
    // The open mode's low byte is the index of the card the search finds.
    return api->Io_OpenCard(number) == iosdk::IOAPI_OK ? api : nullptr;
  }
  void CloseAll() {
    for (iosdk::CIoAPI* api : apis_) {
      api->Io_CloseCard();
      delete api;
    }
    apis_.clear();
  }
  static iosdk::CPx5000asiioBoardSupport* One(iosdk::CIoAPI* api) {
    return static_cast<iosdk::CPx5000asiioBoardSupport*>(api->GetBoardSupportObject());
  }
  static iosdk::CAsiTwinBoardSupport* Twin(iosdk::CIoAPI* api) {
    return static_cast<iosdk::CAsiTwinBoardSupport*>(api->GetBoardSupportObject());
  }
  cardsim::PlxFpgaModel& Fpga(size_t i = 0) { return *cards_[i]->BridgeFpga(); }
  uint32_t Bit(uint32_t reg, uint32_t bit, size_t card = 0) { return (Fpga(card).Peek(reg) >> bit) & 1u; }

  std::unique_ptr<cardsim::PlxBridgeDriver> driver_;
  std::vector<std::unique_ptr<cardsim::Card>> cards_;
  std::vector<iosdk::CIoAPI*> apis_;
};
