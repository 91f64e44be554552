#include "CardSim/Jtag/JtagLineDecoder.h"

namespace cardsim {

ULONG JtagLineDecoder::mmio_read(uint64_t /*offset*/) { return 0; }

void JtagLineDecoder::mmio_write(uint64_t offset, ULONG /*value*/) {
  uint32_t word = static_cast<uint32_t>(offset / 4);
  if (m_logging) m_writes.push_back(word);
  if (!m_chain) return;
  m_chain->set_tms(word & kTms);
  m_chain->set_tdi(word & kTdi);
  m_chain->set_tck(word & kTck);
}

uint32_t JtagLineDecoder::bridge_register(uint32_t offset) const {
  if (offset != kUserRegister || !m_chain) return 0;
  return static_cast<uint32_t>(m_chain->tdo()) << kTdoBit;
}

}  // namespace cardsim
