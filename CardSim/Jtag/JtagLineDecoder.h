// The bridge card's JTAG line decoder: writes into the local-bus window (BAR 2) carry TCK, TMS and
// TDI in the word index of their address; TDO is bit 17 of bridge register 0x6C (the user input).
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Jtag/JtagChain.h"
#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

class JtagLineDecoder : public hwsim::MmioDevice {
 public:
  static constexpr uint32_t kTck = 0x400;
  static constexpr uint32_t kTdi = 0x800;
  static constexpr uint32_t kTms = 0x1000;
  // The word index with every line low.
  static constexpr uint32_t kRestWord = 0x13AC;
  static constexpr uint32_t kUserRegister = 0x6C;
  static constexpr uint32_t kTdoBit = 17;
  // Byte size of the window the decoder answers.
  static constexpr uint32_t kWindowBytes = 0x8000;

  explicit JtagLineDecoder(JtagChain* chain) : chain_(chain) {}

  // The window by byte offset from its start.
  ULONG mmio_read(uint64_t offset);
  void mmio_write(uint64_t offset, ULONG value);
  // The window as the MMIO door routes it: by physical address from `base()`.
  uint32_t mmio_read32(uint64_t physical) override { return mmio_read(physical - base_); }
  void mmio_write32(uint64_t physical, uint32_t value) override { mmio_write(physical - base_, value); }
  void set_base(uint64_t physical) { base_ = physical; }
  uint64_t base() const { return base_; }

  uint32_t bridge_register(uint32_t offset) const;

  // Word index of every window write, in order.
  const std::vector<uint32_t>& writes() const { return writes_; }
  void clear_writes() { writes_.clear(); }
  void set_logging(bool on) { logging_ = on; }

 private:
  JtagChain* chain_;
  uint64_t base_ = 0;
  std::vector<uint32_t> writes_;
  bool logging_ = true;
};

}  // namespace cardsim
