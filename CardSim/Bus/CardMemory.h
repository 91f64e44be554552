// Card memory (SDRAM behind the FPGA), stored sparsely: untouched bytes read as 0.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace cardsim {

class CardMemory {
 public:
  explicit CardMemory(uint64_t size) : size_(size) {}
  uint64_t Size() const { return size_; }
  // Copies inside the memory only; false (nothing copied) for a range past its end.
  bool Read(uint64_t address, void* out, uint64_t length) const;
  bool Write(uint64_t address, const void* data, uint64_t length);
  // Fills a range with a repeated byte.
  bool Fill(uint64_t address, uint8_t value, uint64_t length);
  // Backs a range with touched storage now, so that its first write later costs no allocation;
  // what it holds is unchanged.
  bool Touch(uint64_t address, uint64_t length);
  // Bytes backed with storage so far.
  uint64_t BackedBytes() const { return pages_.size() * kPage; }

 private:
  static constexpr uint64_t kPage = 1 << 16;
  uint64_t size_;
  std::map<uint64_t, std::unique_ptr<uint8_t[]>> pages_;
};

}  // namespace cardsim
