// Card memory (SDRAM behind the FPGA), stored sparsely: untouched bytes read as 0.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace cardsim {

class CardMemory {
 public:
  using Page = std::shared_ptr<uint8_t[]>;
  // A range's bytes as they stood when it was taken. It shares the memory's storage: a page
  // written while a snapshot holds it is copied first, so that the snapshot never changes and
  // taking one copies nothing. Reading it needs no lock; taking and dropping it happen under the
  // memory's owner's lock, like every other access.
  class Snapshot {
   public:
    bool Valid() const { return valid_; }
    uint64_t Length() const { return length_; }
    // Hands the bytes out in order, one piece at a time: `sink(offset, data, n)`.
    template <typename Sink>
    void ForEach(Sink&& sink) const;

   private:
    friend class CardMemory;
    bool valid_ = false;
    uint64_t first_ = 0;  // offset of the range in its first page
    uint64_t length_ = 0;
    std::vector<Page> pages_;  // null: never written, reads 0
  };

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
  // A snapshot of a range; invalid (empty) for a range past the end.
  Snapshot Take(uint64_t address, uint64_t length) const;

  static constexpr uint64_t kPage = 1 << 16;

 private:
  static const uint8_t kZeroPage[kPage];
  // The page's storage, backed and not shared with a snapshot, for a write.
  uint8_t* Writable(uint64_t page);

  uint64_t size_;
  std::map<uint64_t, Page> pages_;
};

template <typename Sink>
void CardMemory::Snapshot::ForEach(Sink&& sink) const {
  uint64_t done = 0, in = first_;
  for (size_t i = 0; i < pages_.size() && done < length_; i++) {
    const uint64_t n = std::min(length_ - done, kPage - in);
    sink(done, pages_[i] ? pages_[i].get() + in : kZeroPage + in, n);
    done += n;
    in = 0;
  }
}

}  // namespace cardsim
