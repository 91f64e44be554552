// The SDK's bounded ring buffer of fixed-size elements, shared by one producer and one consumer.
//
// A consumer may wait, with a time-out, for the first element; a producer may be told through a
// second event that the fill level has reached a threshold. Inside the driver the events, the wait
// and the lock are kernel substitutes: nothing blocks and a wait reports success at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Scoped lock of a FIFO: enters the critical section, leaves it when destroyed.
class CFifoLock : public PoolObject {
 public:
  explicit CFifoLock(CRITICAL_SECTION* section) : m_pSection(section) { EnterCriticalSection(m_pSection); }
  virtual ~CFifoLock() { LeaveCriticalSection(m_pSection); }
  CFifoLock(const CFifoLock&) = delete;
  CFifoLock& operator=(const CFifoLock&) = delete;

 private:
  CRITICAL_SECTION* m_pSection;
};

template <typename T>
class CFifo : public PoolObject {
 public:
  explicit CFifo(uint32_t timeoutMs)
      : m_pElements(nullptr),
        m_nCapacity(0),
        m_nLevelThreshold(0),
        m_nFront(0),
        m_nLast(0),
        m_nSize(0),
        m_nTimeout(timeoutMs),
        m_hNotEmpty(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_hLevel(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_bWaiting(0),
        m_bTrace(0),
        m_nAllocated(0) {
    InitializeCriticalSection(&m_Lock);
  }

  virtual ~CFifo() {
    CloseHandle(m_hNotEmpty);
    CloseHandle(m_hLevel);
    FreeElements();
    DeleteCriticalSection(&m_Lock);
  }

  CFifo(const CFifo&) = delete;
  CFifo& operator=(const CFifo&) = delete;

  // Sets the capacity to n; a larger n replaces the array with a new zero-filled one. The indices
  // and the count stay unless they no longer fit the array. When the new array cannot be had the
  // FIFO holds nothing and refuses every push and read.
  void Resize(uint32_t n) {
    CFifoLock lock(&m_Lock);
    if (n > m_nCapacity) {
      FreeElements();
      AllocateElements(n);
      m_nCapacity = m_pElements ? n : 0;
    } else {
      m_nCapacity = n;
    }
    if (m_nFront >= m_nAllocated || m_nLast >= m_nAllocated) {
      m_nFront = 0;
      m_nLast = 0;
      m_nSize = 0;
    }
  }

  // Appends a copy; 0 when full (nothing is overwritten).
  uint32_t Push(const T& element) {
    CFifoLock lock(&m_Lock);
    if (IsFullLocked()) return 0;
    if (m_bTrace) AfxTrace(m_strName + u" Push : Fifo m_nLast : %d, ", m_nLast);
    m_pElements[m_nLast] = element;
    if (++m_nLast >= m_nCapacity) m_nLast = 0;
    ++m_nSize;
    if (m_bTrace) AfxTrace(m_strName + u" Fifo m_nSize : %d\n", m_nSize);
    if (m_bWaiting == 1) {
      SetEvent(m_hNotEmpty);
      m_bWaiting = 0;
    }
    if (m_nLevelThreshold != 0 && m_nSize >= m_nLevelThreshold && WaitForSingleObject(m_hLevel, 0) != WAIT_OBJECT_0)
      SetEvent(m_hLevel);
    return 1;
  }

  // Copies the oldest element without removing it; with `wait` set an empty FIFO waits up to the
  // time-out for a push.
  uint32_t GetFront(T* output, uint32_t wait) { return ReadFront(output, wait, false); }
  // The same, and removes the element.
  uint32_t PopFront(T* output, uint32_t wait) { return ReadFront(output, wait, true); }

  // Drops the oldest element; 0 when empty.
  uint32_t Pop() {
    CFifoLock lock(&m_Lock);
    if (!HasElementLocked()) return 0;
    if (m_bTrace) AfxTrace(m_strName + u" Pop - Fifo m_nFront : %d, ", m_nFront);
    RemoveFrontLocked();
    if (m_bTrace) AfxTrace(m_strName + u" Fifo m_nSize : %d\n", m_nSize);
    return 1;
  }

  uint32_t IsEmpty() const { return m_nSize == 0 ? 1 : 0; }
  uint32_t IsFull() const { return m_nSize >= m_nCapacity ? 1 : 0; }

  T* m_pElements;
  uint32_t m_nCapacity;
  // 0 disables the level event.
  uint32_t m_nLevelThreshold;
  uint32_t m_nFront;
  uint32_t m_nLast;
  uint32_t m_nSize;
  uint32_t m_nTimeout;
  HANDLE m_hNotEmpty;
  HANDLE m_hLevel;
  uint32_t m_bWaiting;
  CRITICAL_SECTION m_Lock;
  uint32_t m_bTrace;
  CString m_strName;

 private:
  bool IsFullLocked() const { return m_pElements == nullptr || m_nSize >= m_nCapacity; }
  bool HasElementLocked() const { return m_pElements != nullptr && m_nSize != 0; }

  void RemoveFrontLocked() {
    if (++m_nFront >= m_nCapacity) m_nFront = 0;
    --m_nSize;
    if (m_nSize == 0) ResetEvent(m_hNotEmpty);
  }

  // Copies (and with `remove` takes) element m_nFront; the lock must be held.
  bool TakeFrontLocked(T* output, bool remove) {
    if (!HasElementLocked()) return false;
    *output = m_pElements[m_nFront];
    if (remove) {
      RemoveFrontLocked();
    } else if (m_bTrace) {
      AfxTrace(m_strName + u" GetFront - Fifo m_nFront : %d\n", m_nFront);
    }
    return true;
  }

  uint32_t ReadFront(T* output, uint32_t wait, bool remove) {
    {
      CFifoLock lock(&m_Lock);
      if (TakeFrontLocked(output, remove)) return 1;
      if (wait == 0) return 0;
      m_bWaiting = 1;
    }
    if (WaitForSingleObject(m_hNotEmpty, m_nTimeout) == WAIT_TIMEOUT) return 0;
    CFifoLock lock(&m_Lock);
    return TakeFrontLocked(output, remove) ? 1 : 0;
  }

  void AllocateElements(uint32_t n) {
    if (n == 0 || n > SIZE_MAX / sizeof(T)) return;
    void* block = sdk_pool_alloc(static_cast<size_t>(n) * sizeof(T));
    if (block == nullptr) return;
    T* elements = static_cast<T*>(block);
    for (uint32_t i = 0; i < n; ++i) new (&elements[i]) T();
    std::memset(static_cast<void*>(elements), 0, static_cast<size_t>(n) * sizeof(T));
    m_pElements = elements;
    m_nAllocated = n;
  }

  void FreeElements() {
    if (m_pElements == nullptr) return;
    for (uint32_t i = 0; i < m_nAllocated; ++i) m_pElements[i].~T();
    pool_free(m_pElements);
    m_pElements = nullptr;
    m_nAllocated = 0;
  }

  // Elements in the array (at least the capacity).
  uint32_t m_nAllocated;
};

}  // namespace iosdk
