/*
 * Plays the engine's side of the register protocol: the constructor hooks the four registers, and
 * each control write is compared with the previous value so that newly raised bits run steps.
 * Addresses and write data both arrive through the command register, so latched and armed flags
 * carry a transfer across several writes. ProgramWord, ReadWord and Erase turn the final step into
 * SPI transactions, and results return through the data register and a status word.
 */
#include "CardSim/Fpga/SpiFlashEngine.h"

#include <cstdio>

namespace cardsim {

namespace {
constexpr uint8_t kWriteEnable = 0x06, kPageProgram = 0x02, kRead = 0x03, kSectorErase = 0xD8, kBulkErase = 0xC7,
                  kReadStatus = 0x05;

// A bit that stays set does not count; it has to be written as 0 before it can start its step
// again.
bool Rose(uint32_t before, uint32_t written, uint32_t bit) {
  return !(before & (1u << bit)) && (written & (1u << bit));
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}
}  // namespace

SpiFlashEngine::Layout SpiFlashEngine::A7Layout(uint32_t fpga_version) {
  Layout l;
  if (fpga_version >= 0x70300) {
    l.command = 0x6038;
    l.status = 0x6034;
  }
  return l;
}

SpiFlashEngine::SpiFlashEngine(RegisterFile& regs, SpiNorFlash& flash, const Layout& layout)
    : regs_(regs), flash_(flash), layout_(layout) {
  regs_.Define(layout_.control, RegisterKind::Storage);
  regs_.Define(layout_.command, RegisterKind::Storage);
  regs_.Define(layout_.status, RegisterKind::ReadOnly);
  regs_.Define(layout_.data, RegisterKind::ReadOnly);
  // The handlers capture this, so the engine must stay at its address and outlive any access to
  // these registers.
  regs_.OnWrite(layout_.control, [this](uint32_t, uint32_t before, uint32_t written) {
    accesses_++;
    ControlWritten(before, written);
  });
  regs_.OnWrite(layout_.command, [this](uint32_t, uint32_t, uint32_t) { accesses_++; });
  regs_.OnRead(layout_.control, [this](uint32_t, uint32_t stored) {
    accesses_++;
    return stored;
  });
  regs_.OnRead(layout_.command, [this](uint32_t, uint32_t stored) {
    accesses_++;
    return stored;
  });
  // Computed from the flags at each read: a completion shows only while its request bit, 31 or 30,
  // is still set in control.
  regs_.OnRead(layout_.status, [this](uint32_t, uint32_t) {
    accesses_++;
    uint32_t control = regs_.Peek(layout_.control);
    uint32_t status = 0;
    if ((control & (1u << 31)) && write_done_) status |= 1u << 31;
    if ((control & (1u << 30)) && read_valid_) status |= 1u << 28;
    return status;
  });
  regs_.OnRead(layout_.data, [this](uint32_t, uint32_t stored) {
    accesses_++;
    return stored;
  });
}

void SpiFlashEngine::Note(const std::string& line) {
  if (log_.size() >= kLogLimit) log_.pop_front();
  log_.push_back(line);
}

// Steps are tested in protocol order, so one write can raise several bits and run them in turn.
// The word to program is taken from the command register when bit 18 rises, so software has to
// replace the address there after raising 25.
void SpiFlashEngine::ControlWritten(uint32_t before, uint32_t written) {
  uint32_t command = regs_.Peek(layout_.command);
  if (!(written & (1u << 31)) && (before & (1u << 31))) write_done_ = false;
  if (!(written & (1u << 30)) && (before & (1u << 30))) read_valid_ = false;

  if (Rose(before, written, 25)) {
    // A command of 0x12345600 gives address 0x123456. A fresh address cancels an earlier arm and
    // completion.
    write_address_ = command >> 8;
    write_latched_ = true;
    write_armed_ = false;
    write_done_ = false;
  }
  if (Rose(before, written, 27)) {
    if (write_latched_) write_armed_ = true;
    else Note("write arm without address");
  }
  if (Rose(before, written, 18)) {
    if (write_armed_) ProgramWord();
    else Note("write data without arm");
  }
  if (Rose(before, written, 26)) {
    read_address_ = command >> 8;
    read_latched_ = true;
    read_armed_ = false;
    read_valid_ = false;
  }
  if (Rose(before, written, 24)) {
    if (read_latched_) read_armed_ = true;
    else Note("read arm without address");
  }
  if (Rose(before, written, 30)) {
    if (read_armed_) ReadWord();
    else Note("read data without arm");
  }
  if (Rose(before, written, 23)) {
    erase_address_ = command >> 8;
    erase_latched_ = true;
  }
  if (Rose(before, written, 28)) {
    if (erase_latched_) Erase(false);
    else Note("sector erase without address");
  }
  if (Rose(before, written, 29)) Erase(true);
  if (Rose(before, written, 17)) {
    busy_polls_++;
    flash_.Select();
    flash_.Exchange(kReadStatus);
    uint8_t status = flash_.Exchange(0);
    flash_.Deselect();
    // Only bit 0 changes; the other 31 bits keep the last word read.
    regs_.Poke(layout_.data, (regs_.Peek(layout_.data) & ~1u) | (status & 1u));
  }
}

void SpiFlashEngine::ProgramWord() {
  uint32_t word = regs_.Peek(layout_.command);
  uint32_t address = write_address_;
  // Arm and latch are used up even if the write fails, so each word needs the whole 25, 27, 18
  // sequence.
  write_armed_ = false;
  write_latched_ = false;
  word_writes_++;
  // write_done_ was cleared when the address was latched, so returning here means status never
  // reports completion.
  if (flash_.GetFaults().write_never_done) {
    Note("write " + Hex(address) + " never done");
    return;
  }
  // Write enable takes a select cycle of its own, ended before the program command begins.
  flash_.Select();
  flash_.Exchange(kWriteEnable);
  flash_.Deselect();
  flash_.Select();
  flash_.Exchange(kPageProgram);
  flash_.Exchange(static_cast<uint8_t>(address >> 16));
  flash_.Exchange(static_cast<uint8_t>(address >> 8));
  flash_.Exchange(static_cast<uint8_t>(address));
  for (int shift = 24; shift >= 0; shift -= 8) flash_.Exchange(static_cast<uint8_t>(word >> shift));
  flash_.Deselect();
  // The flash ignores a program while busy: the engine then reports no completion.
  write_done_ = !flash_.Log().empty() && flash_.Log().back().opcode == kPageProgram && !flash_.Log().back().ignored;
  if (!write_done_) Note("write " + Hex(address) + " refused by the flash");
}

void SpiFlashEngine::ReadWord() {
  read_armed_ = false;
  read_latched_ = false;
  word_reads_++;
  if (flash_.GetFaults().read_never_valid) {
    Note("read " + Hex(read_address_) + " never valid");
    return;
  }
  flash_.Select();
  flash_.Exchange(kRead);
  flash_.Exchange(static_cast<uint8_t>(read_address_ >> 16));
  flash_.Exchange(static_cast<uint8_t>(read_address_ >> 8));
  uint32_t word = flash_.Exchange(static_cast<uint8_t>(read_address_));
  for (int i = 0; i < 3; i++) word = (word << 8) | flash_.Exchange(0);
  flash_.Deselect();
  regs_.Poke(layout_.data, word);
  read_valid_ = true;
}

// Sets no completion flag; the busy poll through control bit 17 shows the flash's progress. A bulk
// erase needs no latched address and leaves one in place for a later sector erase.
void SpiFlashEngine::Erase(bool bulk) {
  flash_.Select();
  flash_.Exchange(kWriteEnable);
  flash_.Deselect();
  flash_.Select();
  if (bulk) {
    flash_.Exchange(kBulkErase);
  } else {
    flash_.Exchange(kSectorErase);
    flash_.Exchange(static_cast<uint8_t>(erase_address_ >> 16));
    flash_.Exchange(static_cast<uint8_t>(erase_address_ >> 8));
    flash_.Exchange(static_cast<uint8_t>(erase_address_));
    erase_latched_ = false;
  }
  flash_.Deselect();
  if (flash_.Log().empty() || flash_.Log().back().ignored) Note(bulk ? "bulk erase refused" : "sector erase refused");
}

}  // namespace cardsim
