/*
 * Turns window writes into line levels on the chain and returns TDO through a bridge register.
 */
#include "CardSim/Jtag/JtagLineDecoder.h"

namespace cardsim {

ULONG JtagLineDecoder::mmio_read(uint64_t /*offset*/) { return 0; }

void JtagLineDecoder::mmio_write(uint64_t offset, ULONG /*value*/) {
  uint32_t word = static_cast<uint32_t>(offset / 4);
  if (logging_) writes_.push_back(word);
  if (!chain_) return;
  chain_->set_tms(word & kTms);
  chain_->set_tdi(word & kTdi);
  // TCK goes last because its rising edge samples TMS and TDI.
  chain_->set_tck(word & kTck);
}

uint32_t JtagLineDecoder::bridge_register(uint32_t offset) const {
  if (offset != kUserRegister || !chain_) return 0;
  return static_cast<uint32_t>(chain_->tdo()) << kTdoBit;
}

}  // namespace cardsim
