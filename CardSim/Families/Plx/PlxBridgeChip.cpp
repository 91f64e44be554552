#include "CardSim/Families/Plx/PlxBridgeChip.h"

namespace cardsim {

PlxBridgeChip::PlxBridgeChip(hwsim::PciFunction& pci, CardMemory& memory, std::mutex& memoryLock, uint64_t busRate,
                             JtagChain* chain)
    : pci_(pci), memory_(memory), memory_lock_(memoryLock), bus_rate_(busRate), chain_(chain),
      regs_(kRegisterBytes / 4, 0) {
  eeprom_.fill(0xFF);
  // Local space 0 starts with its ready input enabled.
  regs_[0x18 / 4] = 1u << 6;
}

uint32_t PlxBridgeChip::ReadRegister(uint32_t offset) {
  std::lock_guard<std::mutex> g(lock_);
  if (offset >= kRegisterBytes) return 0xFFFFFFFF;
  uint32_t value = regs_[offset / 4];
  if (offset / 4 == kUserPins / 4) {
    value &= ~(1u << kUserInputBit);
    if (chain_ && chain_->tdo()) value |= 1u << kUserInputBit;
  }
  return value;
}

void PlxBridgeChip::WriteRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> g(lock_);
  if (offset < kRegisterBytes) regs_[offset / 4] = value;
}

uint32_t PlxBridgeChip::PeekRegister(uint32_t offset) const {
  std::lock_guard<std::mutex> g(lock_);
  return offset < kRegisterBytes ? regs_[offset / 4] : 0;
}

}  // namespace cardsim
