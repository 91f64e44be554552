// A CG card's board support on the model's simulated card: the copying
// device (transfers move into the card's memory), the model's CG map, I2C adapter, EEPROM and board
// support; the playback ring's status word answers what the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "IOApi/Families/Xilinx/Models/Px6050Cg/CPx6050CgBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6650Cg/CPx6650CgBoardSupport.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"

namespace xilinxcgtest {

using CopyingCgDevice = xilinxiotest::CopyingDeviceOf<iosdk::CXilinxModelCardDevice>;

inline constexpr uint32_t kSlot = 6220800;
inline constexpr uint32_t kKeyPlane = 4147200;

class XilinxCgBoardTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    iosdk::shimsim::enable(true);
  }
  void TearDown() override {
    CloseBoard();
    iosdk::shimsim::enable(false);
    XilinxFpgaTest::TearDown();
  }

  // The model's own card (FPGA 0x60200, direct reads) with the copying device, the model's CG map,
  // its I2C adapter and EEPROM, and its board support; the ring's status word answers `status_`
  // unless `own_status` keeps the card's.
  void OpenBoard(uint32_t type, cardsim::CardOverrides o = {}, bool own_status = false) {
    if (!o.fpga_version) o.fpga_version = 0x60200;
    row_inputs_ = true;
    Open(o, type, type == 0x6050 ? "px6050cg" : "px6650cg");
    delete fpga_;
    delete device_;
    const iosdk::XilinxModelRow& row = *iosdk::FindXilinxModel(type);
    copying_ = new CopyingCgDevice(&card_->Memory(), row);
    device_ = copying_;
    device_->SetHardwareContext(&ext_ptr_, nullptr);
    if (type == 0x6050) {
      auto* fpga = new iosdk::CPx6050CgFpga(device_, locks_);
      fpga_ = model_ = cg_ = fpga;
      iic6050_ = std::make_unique<iosdk::CPx6050CgIic>(fpga, locks_);
      eeprom_ = std::make_unique<iosdk::CXilinxBoardEeprom>(iic6050_.get(), row);
      board_ = Make6050(fpga);
    } else {
      auto* fpga = new iosdk::CPx6650CgFpga(device_, locks_);
      fpga_ = model_ = cg_ = fpga;
      iic6650_ = std::make_unique<iosdk::CPx6650CgIic>(fpga, locks_);
      eeprom_ = std::make_unique<iosdk::CXilinxBoardEeprom>(iic6650_.get(), row);
      board_ = Make6650(fpga);
    }
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
    if (!own_status) card_->Registers().OnRead(0x3008, [this](uint32_t, uint32_t) { return status_; });
    card_->Registers().ClearLog();
  }
  // The board supports as the card builds them; a test may build a derived one.
  virtual iosdk::CXilinxCgBoardSupport* Make6050(iosdk::CPx6050CgFpga* fpga) {
    return new iosdk::CPx6050CgBoardSupport(0, copying_, fpga, iic6050_.get(), locks_, eeprom_.get(), nullptr, nullptr,
                                            nullptr);
  }
  virtual iosdk::CXilinxCgBoardSupport* Make6650(iosdk::CPx6650CgFpga* fpga) {
    return new iosdk::CPx6650CgBoardSupport(0, copying_, fpga, iic6650_.get(), locks_, eeprom_.get(), nullptr, nullptr,
                                            nullptr);
  }
  void CloseBoard() {
    delete board_;
    board_ = nullptr;
    copying_ = nullptr;
    eeprom_.reset();
    iic6050_.reset();
    iic6650_.reset();
  }

  // Pulses of 0x3058 bit 1 (the write number's advance).
  size_t Advances() {
    size_t n = 0;
    uint32_t level = 0;
    for (const auto& a : card_->Registers().Log()) {
      if (!a.write || a.offset != 0x3058) continue;
      const uint32_t bit = a.value >> 1 & 1u;
      n += bit && !level;
      level = bit;
    }
    return n;
  }
  std::vector<uint8_t> CardBytes(uint64_t address, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    card_->Memory().Read(address, bytes.data(), length);
    return bytes;
  }

  CopyingCgDevice* copying_ = nullptr;
  std::unique_ptr<iosdk::CPx6050CgIic> iic6050_;
  std::unique_ptr<iosdk::CPx6650CgIic> iic6650_;
  std::unique_ptr<iosdk::CXilinxBoardEeprom> eeprom_;
  iosdk::CXilinxCgBoardSupport* board_ = nullptr;
  uint32_t status_ = 0;  // 0x3008: write number in bits 0-2, empty 30, full 31
};

}  // namespace xilinxcgtest
