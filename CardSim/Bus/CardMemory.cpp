/*
 * Keeps card memory as a map of 64 KB pages that come into being when written or touched. The
 * accessors check the range first and then, except for Touch and Take, work through it page by
 * page. Take shares the page pointers with a snapshot, and Writable gives a shared page a private
 * copy before it changes.
 */
#include "CardSim/Bus/CardMemory.h"

#include <algorithm>
#include <cstring>

namespace cardsim {

const uint8_t CardMemory::kZeroPage[kPage] = {};

// The returned pointer is good for this one page; callers cut their ranges at page ends.
uint8_t* CardMemory::Writable(uint64_t page) {
  Page& p = pages_[page];
  if (!p) {
    p.reset(new uint8_t[kPage]());
  } else if (p.use_count() > 1) {
    Page copy(new uint8_t[kPage]);
    std::memcpy(copy.get(), p.get(), kPage);
    p = std::move(copy);
  }
  return p.get();
}

bool CardMemory::Read(uint64_t address, void* out, uint64_t length) const {
  // Written as a subtraction because address + length could wrap. The first test keeps size_ -
  // address from going below zero.
  if (address > size_ || length > size_ - address) return false;
  auto* dst = static_cast<uint8_t*>(out);
  while (length) {
    // A range from 0x1FFF0 of 0x20 bytes is cut in two: 0x10 bytes at 0xFFF0 in page 1, then 0x10
    // at the start of page 2.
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
    std::memcpy(Writable(page) + in, src, n);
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
    std::memset(Writable(page) + in, value, n);
    address += n;
    length -= n;
  }
  return true;
}

bool CardMemory::Touch(uint64_t address, uint64_t length) {
  if (address > size_ || length > size_ - address) return false;
  // Pages a snapshot shares are left shared, so their next write still copies them.
  for (uint64_t page = address / kPage; length && page * kPage < address + length; page++) {
    auto& p = pages_[page];
    if (!p) p.reset(new uint8_t[kPage]());
  }
  return true;
}

CardMemory::Snapshot CardMemory::Take(uint64_t address, uint64_t length) const {
  Snapshot s;
  if (address > size_ || length > size_ - address) return s;
  s.valid_ = true;
  s.first_ = address % kPage;
  s.length_ = length;
  if (!length) return s;
  const uint64_t first = address / kPage, last = (address + length - 1) / kPage;
  s.pages_.resize(last - first + 1);
  // Walks the backed pages alone; gaps keep their null entry, which ForEach hands out as zeros.
  for (auto it = pages_.lower_bound(first); it != pages_.end() && it->first <= last; ++it)
    s.pages_[it->first - first] = it->second;
  return s;
}

}  // namespace cardsim
