#include "CardSim/Bus/CardMemory.h"

#include <algorithm>
#include <cstring>

namespace cardsim {

const uint8_t CardMemory::kZeroPage[kPage] = {};

CardMemory::Page CardMemory::Fresh(bool zeroed) {
  if (spare_.empty()) return zeroed ? Page(new uint8_t[kPage]()) : Page(new uint8_t[kPage]);
  Page p = std::move(spare_.back());
  spare_.pop_back();
  if (zeroed) std::memset(p.get(), 0, kPage);
  return p;
}

uint8_t* CardMemory::Writable(uint64_t page) {
  Page& p = pages_[page];
  if (!p) {
    p = Fresh(true);
  } else if (p.use_count() > 1) {
    Page copy = Fresh(false);
    std::memcpy(copy.get(), p.get(), kPage);
    p = std::move(copy);
  }
  return p.get();
}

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
  written_ += length;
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
  written_ += length;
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
  for (uint64_t page = address / kPage; length && page * kPage < address + length; page++) {
    auto& p = pages_[page];
    if (!p) p.reset(new uint8_t[kPage]());
  }
  return true;
}

void CardMemory::Reserve(uint64_t bytes) {
  for (uint64_t i = 0; i < (bytes + kPage - 1) / kPage; i++) spare_.emplace_back(new uint8_t[kPage]());
}

void CardMemory::Recycle() {
  for (auto& [index, page] : pages_)
    if (page && page.use_count() == 1) spare_.push_back(std::move(page));
  pages_.clear();
}

bool CardMemory::Adopt(CardMemory& from, uint64_t address, uint64_t length) {
  if (from.size_ != size_ || address > size_ || length > size_ - address) return false;
  while (length) {
    uint64_t page = address / kPage, in = address % kPage, n = std::min(length, kPage - in);
    auto it = from.pages_.find(page);
    if (n == kPage) {
      Page& mine = pages_[page];
      if (it == from.pages_.end()) it = from.pages_.emplace(page, nullptr).first;
      std::swap(mine, it->second);
      if (!mine) pages_.erase(page);  // never written there: reads 0
    } else {
      const uint8_t* source = it == from.pages_.end() || !it->second ? kZeroPage : it->second.get();
      std::memcpy(Writable(page) + in, source + in, n);
      written_ += n;
    }
    address += n;
    length -= n;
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
  for (auto it = pages_.lower_bound(first); it != pages_.end() && it->first <= last; ++it)
    s.pages_[it->first - first] = it->second;
  return s;
}

}  // namespace cardsim
