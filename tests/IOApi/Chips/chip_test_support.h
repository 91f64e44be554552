// Helpers of the chip tests: a plain register-file I2C target and an FPGA register map over a
// register array with a controllable status read.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "IOApi/Bus/CFpgaBase.h"

namespace chiptest {

// 256 byte registers at one address; sub-address auto-increments.
class ByteRegisters : public cardsim::I2cTarget {
 public:
  explicit ByteRegisters(uint8_t address) : address_(address) {}
  bool OnAddress(uint8_t address) override {
    if ((address & 0xFE) != address_) return false;
    first_ = (address & 1) == 0;
    return true;
  }
  bool OnWrite(uint8_t byte) override {
    if (first_) {
      sub_ = byte;
      first_ = false;
    } else {
      regs[sub_] = byte;
      writes.push_back({sub_, byte});
      sub_++;
    }
    return true;
  }
  uint8_t OnRead(bool /*ack*/) override { return regs[sub_++]; }
  void OnStop() override {}

  uint8_t regs[256] = {};
  std::vector<std::pair<uint8_t, uint8_t>> writes;

 private:
  uint8_t address_;
  uint8_t sub_ = 0;
  bool first_ = false;
};

// An FPGA register map over a plain register array. `failing_read` (1-based, 0: none) zeroes that
// read of a register bit.
class ArrayFpga : public iosdk::CFpgaBase {
 public:
  ArrayFpga() : iosdk::CFpgaBase(nullptr, nullptr) {}
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override {
    *value = regs[reg];
    return 1;
  }
  uint32_t WriteRegister(uint32_t reg, uint32_t* value) override {
    regs[reg] = *value;
    return 1;
  }
  uint32_t GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* value) override {
    ++bit_reads;
    if (bit_reads == failing_read) {
      *value = 0;
      return 0;
    }
    return iosdk::CFpgaBase::GetRegisterBit(reg, bit, value);
  }
  std::map<uint32_t, uint32_t> regs;
  uint32_t bit_reads = 0;
  uint32_t failing_read = 0;
};

}  // namespace chiptest
