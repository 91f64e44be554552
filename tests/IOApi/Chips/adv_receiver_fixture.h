// The ADV7842 and ADV7604 drivers against their models on a simulated I2C bus: the A7 master
// double that leaves 0xFF after a failed read (as the A7 master does), the receiver block's FPGA
// register driving the ADV7604's reset and hot-plug lines, the board inputs' sources and the rows
// a model saw written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "CardSim/Chips/Adv7604.h"
#include "CardSim/Chips/Adv7842.h"
#include "CardSim/Signal/SignalSource.h"
#include "IOApi/Chips/CAdv7604.h"
#include "IOApi/Chips/CAdv7842.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"
#include "tests/IOApi/Chips/chip_test_support.h"

namespace advtest {

class FillingA7Iic : public sdktest::TestA7Iic {
 public:
  using sdktest::TestA7Iic::TestA7Iic;
  uint32_t Read(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override {
    if (sdktest::TestA7Iic::Read(device, sub, data, count)) return 1;
    std::memset(data, 0xFF, count);
    return 0;
  }
};

// Channel 0's receiver block: register 0x6208 drives the ADV7604's lines (bit 1 reset, bit 2 hot
// plug), both high from power-up.
class LinesFpga : public chiptest::ArrayFpga {
 public:
  static constexpr uint32_t kControl = 0x6208;
  explicit LinesFpga(cardsim::Adv7604* chip) : chip_(chip) { regs[kControl] = 0x06; }
  uint32_t WriteRegister(uint32_t reg, uint32_t* value) override {
    ArrayFpga::WriteRegister(reg, value);
    if (reg == kControl && chip_ != nullptr) chip_->SetControlLines(*value);
    return 1;
  }

 private:
  cardsim::Adv7604* chip_;
};

// Rows as "AA:RR=VV" separated by spaces, from write `from` on.
inline std::string RowText(const std::vector<cardsim::AdvMultiReceiver::Write>& writes, size_t from = 0) {
  std::string text;
  char row[16];
  for (size_t i = from; i < writes.size(); ++i) {
    std::snprintf(row, sizeof row, "%s%02X:%02X=%02X", text.empty() ? "" : " ", writes[i].address, writes[i].reg,
                  writes[i].value);
    text += row;
  }
  return text;
}

inline cardsim::SignalMode Named(const char* name) {
  cardsim::SignalMode m;
  EXPECT_TRUE(cardsim::SignalSource::NamedMode(name, &m)) << name;
  return m;
}

// A timing of `total_width` x `total_lines` at `rate` Hz, `width` x `height` active.
inline cardsim::SignalMode Custom(uint32_t width, uint32_t height, uint32_t total_width, uint32_t total_lines,
                                  uint32_t rate, bool interlaced = false) {
  cardsim::SignalMode m;
  m.mode = cardsim::SignalSource::kOtherMode;
  m.width = width;
  m.height = height;
  m.total_width = total_width;
  m.total_lines = total_lines;
  m.rate_num = rate;
  m.rate_den = 1;
  m.interlaced = interlaced;
  m.h_front = 8;
  m.h_sync = 32;
  m.h_back = total_width - width - 40;
  return m;
}

class AdvReceiverTest : public ChipBusTest {
 protected:
  void SetUp() override {
    bus_.Attach(&chip7842_);
    bus2_.Attach(&chip7604_);
    chip7842_.SetSource(&hdmi_);
    chip7842_.SetGraphicsSource(&graphics_);
    chip7842_.SetComponentSource(&component_);
    chip7842_.SetCompositeSource(&composite_);
    chip7604_.SetSource(&hdmi_);
    chip7604_.SetGraphicsSource(&graphics_);
    chip7604_.SetComponentSource(&component_);
    for (cardsim::SignalSource* s : {&hdmi_, &graphics_, &component_, &composite_}) s->SetLocked(false);
  }
  void TearDown() override {
    delete rx7842_;
    delete rx7604_;
    ChipBusTest::TearDown();
  }
  static void Use(cardsim::SignalSource& source, const cardsim::SignalMode& mode) {
    source.SetMode(mode);
    source.SetLocked(true);
  }
  iosdk::CAdv7842* Make7842() {
    delete rx7842_;
    rx7842_ = new iosdk::CAdv7842(&fpga7842_, &iic_, 0);
    return rx7842_;
  }
  iosdk::CAdv7604* Make7604() {
    delete rx7604_;
    rx7604_ = new iosdk::CAdv7604(&fpga7604_, &iic2_, 0);
    return rx7604_;
  }

  cardsim::Adv7842 chip7842_{[] { return kernelsim::now(); }};
  cardsim::Adv7604 chip7604_{[] { return kernelsim::now(); }};
  cardsim::I2cBus bus2_;
  FillingA7Iic iic_{bus_};
  FillingA7Iic iic2_{bus2_};
  chiptest::ArrayFpga fpga7842_;
  LinesFpga fpga7604_{&chip7604_};
  cardsim::SignalSource hdmi_, graphics_, component_, composite_;
  iosdk::CAdv7842* rx7842_ = nullptr;
  iosdk::CAdv7604* rx7604_ = nullptr;
};

}  // namespace advtest
