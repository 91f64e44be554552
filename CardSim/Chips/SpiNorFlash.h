// SPI NOR configuration flash: the 25-series command set of the cards' configuration devices
// (0x06 write enable, 0x02 page program, 0x03 read, 0xD8 sector erase, 0xC7 bulk erase, 0x05 read
// status, 0xAB silicon id). Program only clears bits and wraps inside its 256-byte page; erased
// bytes are 0xFF; addresses wrap at the size. Program, sector erase and bulk erase keep the device
// busy (status bit 0) for their set times on the kernel clock; commands other than read status
// are ignored while it is busy, and program and erase need a write enable first.
//
// Two doors: a byte exchange (Select, Exchange, Deselect), used by the FPGAs' flash engines, and
// a line port (select active low, data sampled on rising clock edges, most significant bit first,
// output changed on falling edges), used by the serial configuration device programmers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace cardsim {

class SpiNorFlash {
 public:
  static constexpr uint32_t kPageSize = 256;
  static constexpr uint32_t kSectorSize = 0x10000;
  static constexpr uint32_t kEightMegabytes = 0x800000;
  // Silicon ids of the serial configuration devices and their sizes.
  static constexpr uint8_t kEpcs1 = 0x10, kEpcs4 = 0x12, kEpcs16 = 0x14;
  static uint32_t EpcsSize(uint8_t id);

  // Current time in 100-ns units.
  using Clock = std::function<int64_t()>;

  struct Timing {
    int64_t program = 0;  // per page program, 100-ns units
    int64_t sector = 0;   // per sector erase
    int64_t bulk = 0;     // per bulk erase
  };

  struct Faults {
    bool busy_stuck = false;          // status bit 0 never clears
    uint32_t stuck_address = 0;       // a byte whose stuck bits never program to 0
    uint8_t stuck_bits = 0;
    bool read_never_valid = false;    // engines: a word read never reports its data valid
    bool write_never_done = false;    // engines: a word write never reports completion
  };

  struct Command {
    uint8_t opcode;
    uint32_t address;
    uint32_t length;  // data bytes moved
    int64_t time;     // at deselect
    bool ignored;     // busy, no write enable, or an unknown opcode
  };

  SpiNorFlash(uint32_t size, uint8_t silicon_id, Clock clock);

  // Byte exchange: returns the byte the device drives during the next exchange.
  void Select();
  uint8_t Exchange(uint8_t in);
  void Deselect();

  // Line port.
  void SetLines(bool select_low, bool clock, bool data_in);
  bool DataOut() const { return data_out_; }

  // Model side.
  uint32_t Size() const { return static_cast<uint32_t>(memory_.size()); }
  uint8_t SiliconId() const { return silicon_id_; }
  const std::vector<uint8_t>& Bytes() const { return memory_; }
  uint8_t Peek(uint32_t address) const { return memory_[address % memory_.size()]; }
  void Poke(uint32_t address, uint8_t value) { memory_[address % memory_.size()] = value; }
  void Load(const std::vector<uint8_t>& image, uint32_t address = 0);
  void EraseAll();
  bool Busy() const;

  void SetTiming(const Timing& timing) { timing_ = timing; }
  const Timing& GetTiming() const { return timing_; }
  void SetFaults(const Faults& faults) { faults_ = faults; }
  const Faults& GetFaults() const { return faults_; }

  // Commands completed at deselect, oldest first (at most kLogLimit kept).
  static constexpr size_t kLogLimit = 4096;
  const std::deque<Command>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  uint32_t SectorErases() const { return sector_erases_; }
  uint32_t BulkErases() const { return bulk_erases_; }
  uint32_t PagePrograms() const { return page_programs_; }
  // Programmed bytes that asked for a 0 bit to become 1 (which a program cannot do).
  uint32_t ProgramsNeedingErase() const { return needing_erase_; }

 private:
  void Finish();
  void StartBusy(int64_t duration);

  std::vector<uint8_t> memory_;
  uint8_t silicon_id_;
  Clock clock_;
  Timing timing_;
  Faults faults_;
  int64_t busy_until_ = 0;
  bool write_enabled_ = false;

  // Current transaction.
  bool selected_ = false;
  uint32_t count_ = 0;  // bytes exchanged since select
  uint8_t opcode_ = 0;
  uint32_t address_ = 0;
  uint32_t moved_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> page_;  // program data waiting for deselect
  bool ignored_ = false;

  // Line port state.
  bool line_select_low_ = false;
  bool line_clock_ = false;
  uint8_t shift_in_ = 0;
  uint32_t bits_in_ = 0;
  uint8_t shift_out_ = 0;
  uint32_t bits_out_ = 8;
  bool data_out_ = false;

  std::deque<Command> log_;
  uint32_t sector_erases_ = 0;
  uint32_t bulk_erases_ = 0;
  uint32_t page_programs_ = 0;
  uint32_t needing_erase_ = 0;
};

// A serial configuration device on the lines of a bridge card: the flash's line port plus the
// FPGA's configuration line, whose rising edges make the FPGA reload its configuration.
class EpcsLinePort {
 public:
  explicit EpcsLinePort(SpiNorFlash& flash) : flash_(flash) {}
  void SetSelect(bool level) { select_ = level; Apply(); }
  void SetClock(bool level) { clock_ = level; Apply(); }
  void SetData(bool level) { data_ = level; Apply(); }
  void SetConfig(bool level) {
    if (level && !config_) reloads_++;
    config_ = level;
  }
  bool Data() const { return flash_.DataOut(); }
  uint32_t Reloads() const { return reloads_; }
  SpiNorFlash& Flash() { return flash_; }

 private:
  void Apply() { flash_.SetLines(!select_, clock_, data_); }
  SpiNorFlash& flash_;
  bool select_ = true, clock_ = false, data_ = false, config_ = true;
  uint32_t reloads_ = 0;
};

}  // namespace cardsim
