// An A7 board support on a simulated A7 card: the A7 register map and device I/O of the A7 FPGA
// fixture, the settings store and the card's chips on the card's I2C bus through the A7 master
// double, and recording chip doubles where a test needs to see calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "tests/IOApi/Card/board_support_fixture.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace a7bstest {

// Decoder double that also answers the reference standard.
class ReferenceDecoder : public bstest::DecoderDouble {
 public:
  ReferenceDecoder(bstest::Log& log, uint32_t n) : bstest::DecoderDouble(log, n) {}
  void GetGenlockState(uint32_t* state) override { *state = standard; }
  uint32_t standard = 0;
};

class A7BoardTest : public a7test::A7FpgaTest {
 protected:
  static constexpr int64_t kMs = 10000;  // 100-ns units

  void TearDown() override {
    Release();
    a7test::A7FpgaTest::TearDown();
  }

  // A card of `row` with an FPGA of `version` (0: the row's), one capture and one playback channel.
  void Build(const char* row = "grabix", uint32_t version = 0, uint32_t captures = 1, uint32_t playbacks = 1) {
    Release();
    Close();
    Open(row, version);
    iic_ = std::make_unique<sdktest::TestA7Iic>(card_->I2c());
    eeprom_ = new iosdk::CBoardEeprom(iic_.get(), 0xA0, 0xA1);
    bs_ = new iosdk::CA7BoardSupport(0, device_, fpga_, locks_, eeprom_, nullptr, captures, playbacks, iic_.get());
    uint32_t v = 0;
    bs_->GetFpgaVersion(&v);
    card_->Registers().ClearLog();
  }

  void Release() {
    delete bs_;
    bs_ = nullptr;
    delete eeprom_;
    eeprom_ = nullptr;
    iic_.reset();
  }

  // Values written to `offset`, in order.
  std::vector<uint32_t> WrittenValues(uint32_t offset) {
    std::vector<uint32_t> values;
    for (const auto& a : card_->Registers().Log())
      if (a.write && a.offset == offset) values.push_back(a.value);
    return values;
  }
  // Position of the first write to `offset` whose value satisfies `match` in the register log.
  template <typename Match>
  long FirstWrite(uint32_t offset, Match match) {
    const auto& log = card_->Registers().Log();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].write && log[i].offset == offset && match(log[i].value)) return static_cast<long>(i);
    return -1;
  }

  std::unique_ptr<sdktest::TestA7Iic> iic_;
  iosdk::CBoardEeprom* eeprom_ = nullptr;
  iosdk::CA7BoardSupport* bs_ = nullptr;
  bstest::Log log_;
};

}  // namespace a7bstest
