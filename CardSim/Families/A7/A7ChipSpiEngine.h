// The A7 FPGA's SPI engine for the video chips. From FPGA version 0x70200 a command word
// ((address & 0xFFF) << 16 | value, bit 31 for a read) runs when the control register goes
// 0 -> 1 -> 0; a read leaves the chip's value in the data register. Control/status/command/data
// sit at 0x6050/0x6054/0x6058/0x605C from version 0x70300, at 0x6054/0x605C/0x6058/0x6060 before.
// Below 0x70200 the older form: address (bits 8-31 of 0x6058) latched by a pulse of bit 25
// (write) or 26 (read) of 0x6054, the value of a write latched by a pulse of bit 18; raising bit
// 31 runs the write (status 0x605C bit 31), raising bit 30 the read (0x6060, status bit 28).
#pragma once

#include <cstdint>

#include "CardSim/Bus/SpiRegisterChip.h"
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

class A7ChipSpiEngine {
 public:
  static constexpr uint32_t kCommandPathVersion = 0x70200;
  static constexpr uint32_t kCurrentLayoutVersion = 0x70300;

  A7ChipSpiEngine(RegisterFile& regs, uint32_t fpgaVersion);

  void Attach(SpiRegisterChip* chip) { chip_ = chip; }
  // Fault: the older form's read-valid bit (0x605C bit 28) never comes.
  void SetReadValidFault(bool on) { read_valid_fault_ = on; }
  uint32_t Commands() const { return commands_; }

 private:
  void ControlWritten(uint32_t before, uint32_t written);
  void OlderControlWritten(uint32_t before, uint32_t written);

  RegisterFile& regs_;
  SpiRegisterChip* chip_ = nullptr;
  uint32_t control_ = 0, status_ = 0, command_ = 0, data_ = 0;
  bool older_form_;
  bool armed_ = false;
  uint32_t address_ = 0, value_ = 0;
  bool read_valid_fault_ = false;
  uint32_t commands_ = 0;
};

}  // namespace cardsim
