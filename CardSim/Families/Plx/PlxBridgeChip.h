// The PCI bridge chip of a bridge card: its register block behind BAR 0 (local space 0's
// descriptor 0x18, the user pins 0x6C: bit 16 the output, bit 17 the TDO of the card's JTAG
// chain), its 256-byte configuration EEPROM, the interrupt sources the driver enabled, and two DMA
// channels between card memory and a host buffer. The simulated bridge driver
// (`PlxBridgeDriver`) reaches it; the card routes BAR 0 accesses to it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Jtag/JtagChain.h"
#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

class PlxBridgeChip {
 public:
  static constexpr uint32_t kRegisterBytes = 0x200;
  static constexpr uint32_t kUserPins = 0x6C;
  static constexpr uint32_t kUserOutputBit = 16;
  static constexpr uint32_t kUserInputBit = 17;
  static constexpr uint32_t kEepromBytes = 256;

  // `memoryLock` guards `memory` (the card's lock); `chain` may be null (TDO reads 0).
  PlxBridgeChip(hwsim::PciFunction& pci, CardMemory& memory, std::mutex& memoryLock, uint64_t busRate,
                JtagChain* chain);

  hwsim::PciFunction& Pci() { return pci_; }
  CardMemory& Memory() { return memory_; }
  std::mutex& MemoryLock() { return memory_lock_; }
  uint64_t BusRate() const { return bus_rate_; }

  // The register block by byte offset.
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);
  uint32_t PeekRegister(uint32_t offset) const;

  std::array<uint8_t, kEepromBytes>& Eeprom() { return eeprom_; }

  // ---- faults and controls
  // Served by the maker's generic DMA driver (driver-list position 20).
  void SetGenericDriver(bool on) { generic_driver_ = on; }
  bool GenericDriver() const { return generic_driver_; }
  // Transfers never complete.
  void SetDmaNever(bool on) { dma_never_ = on; }
  bool DmaNever() const { return dma_never_; }
  // Transfer number n (counted from 1 over both channels) fails; 0: none.
  void FailTransfer(uint32_t n) { fail_transfer_ = n; }
  // Reads of the card-memory word at `address` deliver it with `mask` flipped.
  void FlipOnRead(uint64_t address, uint32_t mask) { flip_address_ = address, flip_mask_ = mask; }
  uint32_t FailingTransfer() const { return fail_transfer_; }
  uint64_t FlipAddress() const { return flip_address_; }
  uint32_t FlipMask() const { return flip_mask_; }

 private:
  hwsim::PciFunction& pci_;
  CardMemory& memory_;
  std::mutex& memory_lock_;
  uint64_t bus_rate_;
  JtagChain* chain_;
  mutable std::mutex lock_;
  std::vector<uint32_t> regs_;
  std::array<uint8_t, kEepromBytes> eeprom_{};
  bool generic_driver_ = false;
  bool dma_never_ = false;
  uint32_t fail_transfer_ = 0;
  uint64_t flip_address_ = 0;
  uint32_t flip_mask_ = 0;
};

}  // namespace cardsim
