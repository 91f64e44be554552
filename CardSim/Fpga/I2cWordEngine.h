// The FPGA's word-command I2C engine: one register access starts a whole register transaction.
// - write command register: device (bits 0-7), sub-address (8-15), data (16-23);
// - read command register: device (bits 0-7), sub-address (8-15);
// - control: bit 1 set starts the write, bit 0 the read; each reads 1 until its transaction is
//   done, a byte time of the card clock later;
// - status: bit 1 (write) / bit 0 (read) done, cleared when the next command of its kind starts;
//   bits 8-15 the byte read, bits 16-31 a test-set value. A read the device did not acknowledge
//   gives 0xFF (the engine has no acknowledge bit).
// The device byte goes out as written for a write; a read sends it with bit 0 clear, then with a
// repeated start with bit 0 set. Faults: the engine never finishes, or its control bits stay set.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

class I2cWordEngine {
 public:
  static constexpr int64_t kDefaultByteTime = 1000;  // 100-ns units: a byte with its acknowledge at 100 kHz
  static constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();

  struct Registers {
    uint32_t control, status, write_command, read_command;
  };
  // The A7 layouts (FPGA from 0x70300 and older), the A7's second master (from 0x70300, on the
  // card's second bus) and the Xilinx I/O layout.
  static constexpr Registers kA7 = {0x6010, 0x6014, 0x6018, 0x601C};
  static constexpr Registers kA7Second = {0x6060, 0x6064, 0x6068, 0x606C};
  static constexpr Registers kA7Older = {0x606C, 0x6070, 0x6068, 0x6074};
  static constexpr Registers kXilinx = {0x605C, 0x6060, 0x6058, 0x6064};

  using Clock = std::function<int64_t()>;
  // True when the engine may drive the bus now (the card's arbitration); none: always.
  using Grant = std::function<bool()>;

  // Installs its behaviour on `regs` (which, like the bus, must outlive the engine).
  I2cWordEngine(RegisterFile& regs, const Registers& layout, I2cBus* bus, Clock now, Grant grant = {});

  // ---- test controls (under the card's lock)
  void SetByteTime(int64_t time) { byte_time_ = time; }
  // After `commands` more commands the engine never finishes (kForever: never; 0: from now).
  void NeverDoneAfter(uint32_t commands) { healthy_left_ = commands; stuck_ = false; }
  void SetNeverDone(bool on) { NeverDoneAfter(on ? 0 : kForever); }
  // The `n`-th command from now (1: the next) ends without raising its done bit.
  void LoseDoneOfCommand(uint32_t n) { lose_done_of_ = commands_ + n; }
  // The next read of register `sub` of `device` (either address bit 0) ends without raising its
  // done bit.
  void LoseDoneOfRead(uint8_t device, uint8_t sub) {
    lose_read_ = static_cast<uint32_t>(device & 0xFE) | static_cast<uint32_t>(sub) << 8;
    lose_read_armed_ = true;
  }
  // The control bits read 1 whatever happens.
  void SetControlStuck(bool on) { control_stuck_ = on; }
  // Bits 16-31 of the status register.
  void SetStatusHigh(uint16_t value) { status_high_ = value; }
  // Commands started while the arbitration did not grant the bus.
  uint32_t ArbitrationFaults() const { return arbitration_faults_; }
  uint32_t Commands() const { return commands_; }

 private:
  void ControlWritten(uint32_t before, uint32_t written);
  void Finish();
  uint32_t ReadControl(uint32_t stored);
  uint32_t ReadStatus();
  void Start(uint32_t bit);

  RegisterFile& regs_;
  Registers layout_;
  I2cBus* bus_;
  Clock now_;
  Grant grant_;
  int64_t byte_time_ = kDefaultByteTime;
  uint32_t busy_bit_ = 0;  // 1 << 0 or 1 << 1 while a command runs
  int64_t done_at_ = 0;
  bool stuck_ = false;  // the running command never finishes
  uint32_t healthy_left_ = kForever;
  bool control_stuck_ = false;
  uint32_t done_bits_ = 0;
  uint8_t read_byte_ = 0;
  uint16_t status_high_ = 0;
  uint32_t arbitration_faults_ = 0;
  uint32_t commands_ = 0;
  uint32_t lose_done_of_ = 0;
  bool lose_done_ = false;
  uint32_t lose_read_ = 0;
  bool lose_read_armed_ = false;
};

}  // namespace cardsim
