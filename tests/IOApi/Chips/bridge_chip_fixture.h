// Chip drivers on the 0x5000 row's I2C bus 0 through the real bit-banged master (CI2cAdapter over
// the FPGA's line interface), with one signal source standing for the decoders' analog input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "CardSim/Families/Plx/PlxFpgaModel.h"
#include "CardSim/Signal/SignalSource.h"
#include "IOApi/Bus/CI2cAdapter.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace chiptest {

class BridgeChipTest : public fpgatest::FpgaTest {
 protected:
  void SetUp() override {
    FpgaTest::SetUp();
    model_->SetIicMaster(cardsim::PlxFpgaModel::IicMaster::LineLatch);
    master_ = new iosdk::CI2cAdapter(fpga_);
  }
  void TearDown() override {
    for (cardsim::I2cTarget* t : attached_) card_->I2c().Detach(t);
    delete master_;
    FpgaTest::TearDown();
  }
  // A decoder model on bus 0 reading the test's source.
  template <class Model>
  Model& Attach(Model& chip) {
    chip.SetSource(&source_);
    card_->I2c().Attach(&chip);
    attached_.push_back(&chip);
    return chip;
  }

  cardsim::SignalSource source_;
  iosdk::CI2cAdapter* master_ = nullptr;
  std::vector<cardsim::I2cTarget*> attached_;
};

// A register table as (register, value) rows, built from runs of values and filled ranges.
struct TableRows {
  std::vector<std::pair<uint8_t, uint8_t>> rows;
  // Values for consecutive registers from `first`.
  TableRows& Run(int first, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) rows.push_back({static_cast<uint8_t>(first++), v});
    return *this;
  }
  // One value for the registers `first` to `last`.
  TableRows& Fill(int first, int last, uint8_t value) {
    for (int r = first; r <= last; ++r) rows.push_back({static_cast<uint8_t>(r), value});
    return *this;
  }
};

#define BRIDGE_CHIP_PATH(Suite) \
  INSTANTIATE_TEST_SUITE_P(Window, Suite, ::testing::Values(fpgatest::Path::Window), fpgatest::PathName)

}  // namespace chiptest
