// The FPGA's one-byte I2C engine (register 0x60 of the PCI-bridge FPGA, 0x6024 of the Xilinx I/O
// FPGA). A command is one register write: bit 0 go, bit 3 no acknowledge for the received byte,
// bit 4 send bits 8-15, bit 5 receive a byte, bit 6 stop after the byte, bit 7 start before it.
// Read back: bit 9 busy for a byte time, bit 15 set after a send until the device acknowledged
// (it stays set on a no-acknowledge), bits 16-23 the byte received.
#pragma once

#include <cstdint>
#include <functional>

#include "CardSim/Bus/I2cBus.h"

namespace cardsim {

class I2cByteEngine {
 public:
  static constexpr int64_t kDefaultByteTime = 1000;  // 100-ns units: a byte with its acknowledge at 100 kHz
  // The bus a command drives (asked at every command); null: no device answers.
  using BusSource = std::function<I2cBus*()>;
  // True when the engine may drive the bus now (the card's arbitration); none: always.
  using Grant = std::function<bool()>;

  explicit I2cByteEngine(BusSource bus, Grant grant = {});

  uint32_t Read(int64_t now);
  void Write(uint32_t value, int64_t now);

  void SetByteTime(int64_t time) { byte_time_ = time; }
  // Commands written while the arbitration did not grant the bus.
  uint32_t ArbitrationFaults() const { return arbitration_faults_; }
  uint32_t Commands() const { return commands_; }

 private:
  void Run(uint32_t value, int64_t now);
  void TakeReceived(int64_t now);

  BusSource bus_;
  Grant grant_;
  int64_t byte_time_ = kDefaultByteTime;
  int64_t busy_until_ = 0;
  bool sent_ = false;
  bool acked_ = false;
  bool receive_pending_ = false;
  uint8_t received_ = 0;
  uint8_t receiving_ = 0;
  uint32_t arbitration_faults_ = 0;
  uint32_t commands_ = 0;
};

}  // namespace cardsim
