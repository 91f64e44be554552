// The FPGAs' SPI flash engine in front of the configuration flash: a control register whose rising
// bits start steps, a command/address register (also the data word of a write), a status
// register and a data register.
//   25 latches the write address (command >> 8), 27 arms the write, 18 programs the data word held
//   in the command register; while control bit 31 is set, status bit 31 reports the write done.
//   26 latches the read address, 24 arms the read, 30 reads the word into the data register and
//   sets status bit 28 until 30 drops.
//   23 latches the erase address; 28 erases its sector, 29 the whole flash; 17 puts the flash's
//   busy bit into data bit 0.
// Words go to the flash top byte first, so the flash holds an image in file order. A step whose
// predecessor is missing does nothing and is logged.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "CardSim/Chips/SpiNorFlash.h"
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

class SpiFlashEngine {
 public:
  struct Layout {
    uint32_t control = 0x6030;
    uint32_t command = 0x6034;
    uint32_t status = 0x6038;
    uint32_t data = 0x603C;
  };
  // The Xilinx cards' layout; the A7 cards' from FPGA version 0x70300 on swaps command and status.
  static Layout XilinxLayout() { return {}; }
  static Layout A7Layout(uint32_t fpga_version);

  SpiFlashEngine(RegisterFile& regs, SpiNorFlash& flash, const Layout& layout);

  const Layout& GetLayout() const { return layout_; }
  // Steps done and steps refused, oldest first (at most kLogLimit kept).
  static constexpr size_t kLogLimit = 1024;
  const std::deque<std::string>& Log() const { return log_; }
  uint64_t WordWrites() const { return word_writes_; }
  uint64_t WordReads() const { return word_reads_; }
  uint64_t BusyPolls() const { return busy_polls_; }
  // Register accesses of the engine's four registers.
  uint64_t Accesses() const { return accesses_; }
  void ResetCounts() { word_writes_ = word_reads_ = busy_polls_ = accesses_ = 0; }

 private:
  void ControlWritten(uint32_t before, uint32_t written);
  void Note(const std::string& line);
  void ProgramWord();
  void ReadWord();
  void Erase(bool bulk);

  RegisterFile& regs_;
  SpiNorFlash& flash_;
  Layout layout_;
  bool write_latched_ = false, write_armed_ = false, write_done_ = false;
  bool read_latched_ = false, read_armed_ = false, read_valid_ = false;
  bool erase_latched_ = false;
  uint32_t write_address_ = 0, read_address_ = 0, erase_address_ = 0;
  std::deque<std::string> log_;
  uint64_t word_writes_ = 0, word_reads_ = 0, busy_polls_ = 0, accesses_ = 0;
};

}  // namespace cardsim
