// A ring of fixed-size elements in one 16-byte-aligned block, one element always kept empty so that
// full and empty differ. One producer owns the write position, one consumer the read position;
// each publishes its position with release order and copies outside the lock. Block copies and the
// single-element operations check the count the last GetFree / GetUsed of their side reported, and
// lower it by what they moved. A ring without storage (its allocation failed, as always inside the
// driver) fails every operation and touches no memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CTsRingBuffer : public PoolObject {
 public:
  CTsRingBuffer();
  ~CTsRingBuffer();
  CTsRingBuffer(const CTsRingBuffer&) = delete;
  CTsRingBuffer& operator=(const CTsRingBuffer&) = delete;

  uint32_t SetGeometry(uint32_t count, uint32_t size);
  // Storage of count x size bytes; 0 (nothing changed) when that is 0, above 4 GB or not allocated.
  uint32_t Allocate();
  uint32_t Free();
  uint32_t Reset();
  // Free elements (count - 1 when empty) and those of them reachable from the write position
  // without wrapping (0 when the free region lies wholly before the read position).
  uint32_t GetFree(uint32_t* free, uint32_t* contiguous);
  // Used elements and, when the used region wraps, those from the read position to the end.
  uint32_t GetUsed(uint32_t* used, uint32_t* contiguous);
  // Whole elements in at the write position / out from the read position, wrapping at the end.
  uint32_t WriteBlock(const uint8_t* source, uint32_t bytes);
  uint32_t ReadBlock(uint8_t* destination, uint32_t bytes);
  // n <= size bytes into / out of one element; the position moves one whole element.
  uint32_t PutOne(const uint8_t* source, uint32_t n);
  uint32_t GetOne(uint8_t* destination, uint32_t n);
  uint32_t GetWritePosition(uint8_t** element);
  uint32_t GetReadPosition(uint8_t** element);
  // Moves a position by n elements; never across the end (0, nothing moves); onto it wraps.
  uint32_t AdvanceWrite(uint32_t n);
  uint32_t AdvanceRead(uint32_t n);
  // Whole elements from the write / read position to the end of the storage (0 without storage).
  uint32_t WriteRun();
  uint32_t ReadRun();
  // (free - 1) x unit and used x unit; -1 for a unit above the element size or at most half of it.
  int32_t GetFreeSpaceInUnits(uint32_t unit);
  int32_t GetUsedSpaceInUnits(uint32_t unit);
  // Packets of `unit` bytes one per element (at `offset` within it when reading); 0, or -1 when
  // refused. Neither checks the free or used space.
  int32_t WritePackets(const uint8_t* source, uint32_t bytes, uint32_t unit);
  int32_t ReadPackets(uint8_t* destination, uint32_t bytes, uint32_t unit, uint32_t offset);

  bool HasStorage() const { return m_pStorage != nullptr; }
  uint32_t ElementCount() const { return m_uiCount; }
  uint32_t ElementSize() const { return m_uiSize; }

 private:
  uint32_t Advance(std::atomic<uint32_t>* position, uint32_t n);
  uint32_t Run(const std::atomic<uint32_t>& position);
  uint32_t FreeCount(uint32_t read, uint32_t write) const;
  uint32_t UsedCount(uint32_t read, uint32_t write) const;

  CRITICAL_SECTION m_Lock;
  uint32_t m_uiSize = 0;
  uint32_t m_uiCount = 0;
  std::atomic<uint32_t> m_uiRead{0};
  std::atomic<uint32_t> m_uiWrite{0};
  uint32_t m_uiEnd = 0;
  std::atomic<uint32_t> m_uiLastFree{0};
  std::atomic<uint32_t> m_uiLastUsed{0};
  uint8_t* m_pStorage = nullptr;
};

}  // namespace iosdk
