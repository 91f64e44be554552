#include "CardSim/Bus/CardMemory.h"

#include <cstring>

namespace cardsim {

bool CardMemory::Read(uint64_t address, void* out, uint64_t length) const {
  if (address > size_ || length > size_ - address) return false;
  auto* dst = static_cast<uint8_t*>(out);
  while (length) {
    uint64_t page = address / kPage, in = address % kPage, n = std::min(length, kPage - in);
    auto it = pages_.find(page);
    if (it == pages_.end())
      std::memset(dst, 0, n);
    else
      std::memcpy(dst, it->second.get() + in, n);
    dst += n;
    address += n;
    length -= n;
  }
  return true;
}

bool CardMemory::Write(uint64_t address, const void* data, uint64_t length) {
  if (address > size_ || length > size_ - address) return false;
  auto* src = static_cast<const uint8_t*>(data);
  while (length) {
    uint64_t page = address / kPage, in = address % kPage, n = std::min(length, kPage - in);
    auto& p = pages_[page];
    if (!p) p.reset(new uint8_t[kPage]());
    std::memcpy(p.get() + in, src, n);
    src += n;
    address += n;
    length -= n;
  }
  return true;
}

bool CardMemory::Fill(uint64_t address, uint8_t value, uint64_t length) {
  if (address > size_ || length > size_ - address) return false;
  while (length) {
    uint64_t page = address / kPage, in = address % kPage, n = std::min(length, kPage - in);
    auto& p = pages_[page];
    if (!p) p.reset(new uint8_t[kPage]());
    std::memset(p.get() + in, value, n);
    address += n;
    length -= n;
  }
  return true;
}

bool CardMemory::Touch(uint64_t address, uint64_t length) {
  if (address > size_ || length > size_ - address) return false;
  for (uint64_t page = address / kPage; length && page * kPage < address + length; page++) {
    auto& p = pages_[page];
    if (!p) p.reset(new uint8_t[kPage]());
  }
  return true;
}

}  // namespace cardsim
