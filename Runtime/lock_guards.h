// Guards of the kernel's spin locks and mutexes: the only way the driver and the SDK take them.
#pragma once

#include "Platform/Kernel/ntddk.h"

// Holds a spin lock at DISPATCH_LEVEL for its lifetime; release() and acquire() drop and retake it.
class CSpinLockGuard {
 public:
  explicit CSpinLockGuard(PKSPIN_LOCK lock) : m_old_irql(0), m_lock(lock) { acquire(); }
  ~CSpinLockGuard() { release(); }
  CSpinLockGuard(const CSpinLockGuard&) = delete;
  CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;
  void acquire() { m_old_irql = KeAcquireSpinLockRaiseToDpc(m_lock); }
  void release() { KeReleaseSpinLock(m_lock, m_old_irql); }

 private:
  KIRQL m_old_irql;
  PKSPIN_LOCK m_lock;
};

// Holds a kernel mutex for its lifetime; a null mutex is not taken.
class KMutexGuard {
 public:
  explicit KMutexGuard(PKMUTEX m) : m_mutex(m), m_held(true) {
    if (m_mutex) KeWaitForSingleObject(m_mutex, Executive, KernelMode, FALSE, nullptr);
  }
  // Waits for the mutex until `timeout` (as KeWaitForSingleObject reads it); held() tells whether
  // it was taken, take() waits again.
  KMutexGuard(PKMUTEX m, LARGE_INTEGER* timeout) : m_mutex(m), m_held(false) { take(timeout); }
  ~KMutexGuard() {
    if (m_mutex && m_held) KeReleaseMutex(m_mutex, FALSE);
  }
  KMutexGuard(const KMutexGuard&) = delete;
  KMutexGuard& operator=(const KMutexGuard&) = delete;
  bool held() const { return m_held; }
  bool take(LARGE_INTEGER* timeout) {
    if (!m_held) m_held = !m_mutex || KeWaitForSingleObject(m_mutex, Executive, KernelMode, FALSE, timeout) != STATUS_TIMEOUT;
    return m_held;
  }

 private:
  PKMUTEX m_mutex;
  bool m_held;
};
