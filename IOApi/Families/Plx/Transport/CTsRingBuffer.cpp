#include "IOApi/Families/Plx/Transport/CTsRingBuffer.h"

#include <cstring>

namespace iosdk {

namespace {
constexpr size_t kStorageAlignment = 16;
}

CTsRingBuffer::CTsRingBuffer() { InitializeCriticalSection(&m_Lock); }

CTsRingBuffer::~CTsRingBuffer() {
  Free();
  DeleteCriticalSection(&m_Lock);
}

uint32_t CTsRingBuffer::SetGeometry(uint32_t count, uint32_t size) {
  // The geometry of allocated storage stays.
  if (m_pStorage != nullptr) return 0;
  m_uiCount = count;
  m_uiSize = size;
  return 1;
}

uint32_t CTsRingBuffer::Allocate() {
  const uint64_t bytes = static_cast<uint64_t>(m_uiCount) * m_uiSize;
  if (bytes == 0 || bytes > UINT32_MAX || m_pStorage != nullptr) return 0;
  uint8_t* storage = static_cast<uint8_t*>(_aligned_malloc(bytes, kStorageAlignment));
  if (storage == nullptr) return 0;
  m_pStorage = storage;
  m_uiEnd = static_cast<uint32_t>(bytes);
  m_uiRead = 0;
  m_uiWrite = 0;
  m_uiLastFree = 0;
  m_uiLastUsed = 0;
  return 1;
}

uint32_t CTsRingBuffer::Free() {
  if (m_pStorage != nullptr) _aligned_free(m_pStorage);
  m_pStorage = nullptr;
  m_uiRead = 0;
  m_uiWrite = 0;
  m_uiCount = 0;
  m_uiSize = 0;
  m_uiEnd = 0;
  m_uiLastFree = 0;
  m_uiLastUsed = 0;
  return 1;
}

uint32_t CTsRingBuffer::Reset() {
  EnterCriticalSection(&m_Lock);
  m_uiRead.store(0, std::memory_order_release);
  m_uiWrite.store(0, std::memory_order_release);
  // A count reported before the reset no longer holds.
  m_uiLastFree = 0;
  m_uiLastUsed = 0;
  LeaveCriticalSection(&m_Lock);
  return 1;
}

uint32_t CTsRingBuffer::FreeCount(uint32_t read, uint32_t write) const {
  if (write == read) return m_uiCount;
  if (read > write) return (read - write) / m_uiSize;
  return m_uiCount - (write - read) / m_uiSize;
}

uint32_t CTsRingBuffer::UsedCount(uint32_t read, uint32_t write) const {
  if (write == read) return 0;
  if (write > read) return (write - read) / m_uiSize;
  return m_uiCount - (read - write) / m_uiSize;
}

uint32_t CTsRingBuffer::GetFree(uint32_t* free, uint32_t* contiguous) {
  uint32_t total = 0;
  uint32_t reach = 0;
  if (m_pStorage != nullptr) {
    EnterCriticalSection(&m_Lock);
    const uint32_t read = m_uiRead.load(std::memory_order_acquire);
    const uint32_t write = m_uiWrite.load(std::memory_order_acquire);
    LeaveCriticalSection(&m_Lock);
    total = FreeCount(read, write);
    reach = read > write ? 0 : (m_uiEnd - write) / m_uiSize;
    total = total > 0 ? total - 1 : 0;
    if (total == 0) reach = 0;
    if (reach > total) reach = total;
  }
  if (free) *free = total;
  if (contiguous) *contiguous = reach;
  m_uiLastFree = total;
  return m_pStorage != nullptr ? 1 : 0;
}

uint32_t CTsRingBuffer::GetUsed(uint32_t* used, uint32_t* contiguous) {
  uint32_t total = 0;
  uint32_t reach = 0;
  if (m_pStorage != nullptr) {
    EnterCriticalSection(&m_Lock);
    const uint32_t read = m_uiRead.load(std::memory_order_acquire);
    const uint32_t write = m_uiWrite.load(std::memory_order_acquire);
    LeaveCriticalSection(&m_Lock);
    total = UsedCount(read, write);
    reach = write < read ? (m_uiEnd - read) / m_uiSize : 0;
  }
  if (used) *used = total;
  if (contiguous) *contiguous = reach;
  m_uiLastUsed = total;
  return m_pStorage != nullptr ? 1 : 0;
}

uint32_t CTsRingBuffer::WriteBlock(const uint8_t* source, uint32_t bytes) {
  if (source == nullptr || m_pStorage == nullptr || bytes % m_uiSize != 0) return 0;
  EnterCriticalSection(&m_Lock);
  const uint32_t write = m_uiWrite.load(std::memory_order_relaxed);
  const uint32_t last = m_uiLastFree;
  LeaveCriticalSection(&m_Lock);
  if (bytes == 0 || bytes > static_cast<uint64_t>(last) * m_uiSize) return 0;
  uint32_t next = 0;
  if (static_cast<uint64_t>(write) + bytes <= m_uiEnd) {
    memcpy(m_pStorage + write, source, bytes);
    next = write + bytes == m_uiEnd ? 0 : write + bytes;
  } else {
    const uint32_t head = m_uiEnd - write;
    memcpy(m_pStorage + write, source, head);
    memcpy(m_pStorage, source + head, bytes - head);
    next = bytes - head;
  }
  EnterCriticalSection(&m_Lock);
  m_uiWrite.store(next, std::memory_order_release);
  m_uiLastFree = last - bytes / m_uiSize;
  LeaveCriticalSection(&m_Lock);
  return 1;
}

uint32_t CTsRingBuffer::ReadBlock(uint8_t* destination, uint32_t bytes) {
  if (destination == nullptr || m_pStorage == nullptr || bytes % m_uiSize != 0) return 0;
  EnterCriticalSection(&m_Lock);
  const uint32_t read = m_uiRead.load(std::memory_order_relaxed);
  const uint32_t last = m_uiLastUsed;
  LeaveCriticalSection(&m_Lock);
  if (bytes == 0 || bytes > static_cast<uint64_t>(last) * m_uiSize) return 0;
  uint32_t next = 0;
  if (static_cast<uint64_t>(read) + bytes <= m_uiEnd) {
    memcpy(destination, m_pStorage + read, bytes);
    next = read + bytes == m_uiEnd ? 0 : read + bytes;
  } else {
    const uint32_t head = m_uiEnd - read;
    memcpy(destination, m_pStorage + read, head);
    memcpy(destination + head, m_pStorage, bytes - head);
    next = bytes - head;
  }
  EnterCriticalSection(&m_Lock);
  m_uiRead.store(next, std::memory_order_release);
  m_uiLastUsed = last - bytes / m_uiSize;
  LeaveCriticalSection(&m_Lock);
  return 1;
}

uint32_t CTsRingBuffer::PutOne(const uint8_t* source, uint32_t n) {
  if (source == nullptr || m_pStorage == nullptr) return 0;
  if (n == 0) return 1;
  if (n > m_uiSize) return 0;
  const uint32_t write = m_uiWrite.load(std::memory_order_relaxed);
  if (static_cast<uint64_t>(write) + n > m_uiEnd) return 0;
  memcpy(m_pStorage + write, source, n);
  const uint32_t next = write + m_uiSize >= m_uiEnd ? 0 : write + m_uiSize;
  EnterCriticalSection(&m_Lock);
  m_uiWrite.store(next, std::memory_order_release);
  LeaveCriticalSection(&m_Lock);
  return 1;
}

uint32_t CTsRingBuffer::GetOne(uint8_t* destination, uint32_t n) {
  if (destination == nullptr || m_pStorage == nullptr) return 0;
  if (n == 0) return 1;
  if (n > m_uiSize) return 0;
  const uint32_t read = m_uiRead.load(std::memory_order_relaxed);
  if (static_cast<uint64_t>(read) + n > m_uiEnd) return 0;
  memcpy(destination, m_pStorage + read, n);
  const uint32_t next = read + m_uiSize >= m_uiEnd ? 0 : read + m_uiSize;
  EnterCriticalSection(&m_Lock);
  m_uiRead.store(next, std::memory_order_release);
  LeaveCriticalSection(&m_Lock);
  return 1;
}

uint32_t CTsRingBuffer::GetWritePosition(uint8_t** element) {
  if (element == nullptr) return 0;
  EnterCriticalSection(&m_Lock);
  *element = m_pStorage ? m_pStorage + m_uiWrite.load(std::memory_order_acquire) : nullptr;
  LeaveCriticalSection(&m_Lock);
  return *element != nullptr ? 1 : 0;
}

uint32_t CTsRingBuffer::GetReadPosition(uint8_t** element) {
  if (element == nullptr) return 0;
  EnterCriticalSection(&m_Lock);
  *element = m_pStorage ? m_pStorage + m_uiRead.load(std::memory_order_acquire) : nullptr;
  LeaveCriticalSection(&m_Lock);
  return *element != nullptr ? 1 : 0;
}

uint32_t CTsRingBuffer::Advance(std::atomic<uint32_t>* position, uint32_t n) {
  if (m_pStorage == nullptr) return 0;
  if (n == 0) return 1;
  const uint64_t next = position->load(std::memory_order_relaxed) + static_cast<uint64_t>(n) * m_uiSize;
  if (next > m_uiEnd) return 0;
  EnterCriticalSection(&m_Lock);
  position->store(next == m_uiEnd ? 0 : static_cast<uint32_t>(next), std::memory_order_release);
  LeaveCriticalSection(&m_Lock);
  return 1;
}

uint32_t CTsRingBuffer::AdvanceWrite(uint32_t n) { return Advance(&m_uiWrite, n); }
uint32_t CTsRingBuffer::AdvanceRead(uint32_t n) { return Advance(&m_uiRead, n); }

uint32_t CTsRingBuffer::Run(const std::atomic<uint32_t>& position) {
  if (m_pStorage == nullptr) return 0;
  EnterCriticalSection(&m_Lock);
  const uint32_t at = position.load(std::memory_order_acquire);
  LeaveCriticalSection(&m_Lock);
  return (m_uiEnd - at) / m_uiSize;
}

uint32_t CTsRingBuffer::WriteRun() { return Run(m_uiWrite); }
uint32_t CTsRingBuffer::ReadRun() { return Run(m_uiRead); }

int32_t CTsRingBuffer::GetFreeSpaceInUnits(uint32_t unit) {
  if (m_pStorage == nullptr || unit > m_uiSize || unit <= m_uiSize / 2) return -1;
  EnterCriticalSection(&m_Lock);
  const uint32_t free = FreeCount(m_uiRead.load(std::memory_order_acquire), m_uiWrite.load(std::memory_order_acquire));
  LeaveCriticalSection(&m_Lock);
  return static_cast<int32_t>((static_cast<int64_t>(free) - 1) * unit);
}

int32_t CTsRingBuffer::GetUsedSpaceInUnits(uint32_t unit) {
  if (m_pStorage == nullptr || unit > m_uiSize || unit <= m_uiSize / 2) return -1;
  EnterCriticalSection(&m_Lock);
  const uint32_t used = UsedCount(m_uiRead.load(std::memory_order_acquire), m_uiWrite.load(std::memory_order_acquire));
  LeaveCriticalSection(&m_Lock);
  return static_cast<int32_t>(static_cast<int64_t>(used) * unit);
}

int32_t CTsRingBuffer::WritePackets(const uint8_t* source, uint32_t bytes, uint32_t unit) {
  if (m_pStorage == nullptr || unit > m_uiSize || unit <= m_uiSize / 2 || source == nullptr) return -1;
  if (bytes == 0) return 0;
  if (bytes % unit != 0) return -1;
  uint32_t write = m_uiWrite.load(std::memory_order_relaxed);
  for (uint32_t packets = bytes / unit; packets > 0; --packets) {
    memcpy(m_pStorage + write, source, unit);
    source += unit;
    write = write + m_uiSize >= m_uiEnd ? 0 : write + m_uiSize;
  }
  EnterCriticalSection(&m_Lock);
  m_uiWrite.store(write, std::memory_order_release);
  LeaveCriticalSection(&m_Lock);
  return 0;
}

int32_t CTsRingBuffer::ReadPackets(uint8_t* destination, uint32_t bytes, uint32_t unit, uint32_t offset) {
  if (m_pStorage == nullptr || unit > m_uiSize || unit <= m_uiSize / 2 || destination == nullptr) return -1;
  if (static_cast<uint64_t>(unit) + offset > m_uiSize) return -1;
  if (bytes == 0) return 0;
  if (bytes % unit != 0) return -1;
  uint32_t read = m_uiRead.load(std::memory_order_relaxed);
  for (uint32_t packets = bytes / unit; packets > 0; --packets) {
    memcpy(destination, m_pStorage + read + offset, unit);
    destination += unit;
    read = read + m_uiSize >= m_uiEnd ? 0 : read + m_uiSize;
  }
  EnterCriticalSection(&m_Lock);
  m_uiRead.store(read, std::memory_order_release);
  LeaveCriticalSection(&m_Lock);
  return 0;
}

}  // namespace iosdk
