// Small kernel-mode helpers of the KS layer: pool tags, spin-lock and mutex guards, accessors of
// the per-card objects and an overflow-checked multiplication. Allocation and waits are in Runtime/.
#pragma once

#include "AVStreamDriver/Runtime/pool_object.h"
#include "AVStreamDriver/Runtime/runtime.h"
#include "Platform/Kernel/ntddk.h"

struct KSDEVICE;
class CMixDevice;
class CCaptureDevice;

// Pool tags of the KS layer (characters in memory order in the comments).
constexpr ULONG kTagMixDevice = 0x6D697864;           // "dxim"
constexpr ULONG kTagTolvaneApi = 0x6D617069;          // "ipam"
constexpr ULONG kTagCaptureDevice = 0x63636463;       // "cdcc"
constexpr ULONG kTagAudioCaptureDevice = 0x61756364;  // "dcua"
constexpr ULONG kTagVideoCaptureDevice = 0x76646364;  // "dcdv"
constexpr ULONG kTagAudioFilter = 0x61756366;         // "fcua"
constexpr ULONG kTagVideoFilter = 0x76646366;         // "fcdv"
constexpr ULONG kTagAudioPin = 0x61756370;            // "pcua"
constexpr ULONG kTagVideoPin = 0x76646370;            // "pcdv"
constexpr ULONG kTagSynthRgb = 0x52797349;            // "IsyR"
constexpr ULONG kTagSynthYuv = 0x59797349;            // "IsyY"
constexpr ULONG kTagVideoFormat = 0x41565358;         // "XSVA"
constexpr ULONG kTagIoApi = 0x696F6170;               // "paoi"

class CSpinLockGuard {
 public:
  explicit CSpinLockGuard(PKSPIN_LOCK lock) : m_oldIrql(0), m_lock(lock) { acquire(); }
  ~CSpinLockGuard() { release(); }
  CSpinLockGuard(const CSpinLockGuard&) = delete;
  CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;
  void acquire() { m_oldIrql = KeAcquireSpinLockRaiseToDpc(m_lock); }
  void release() { KeReleaseSpinLock(m_lock, m_oldIrql); }

 private:
  KIRQL m_oldIrql;
  PKSPIN_LOCK m_lock;
};

// Holds a kernel mutex for its lifetime; a null mutex is not taken.
class KMutexGuard {
 public:
  explicit KMutexGuard(PKMUTEX m) : m_mutex(m) {
    if (m_mutex) KeWaitForSingleObject(m_mutex, Executive, KernelMode, FALSE, nullptr);
  }
  ~KMutexGuard() {
    if (m_mutex) KeReleaseMutex(m_mutex, FALSE);
  }
  KMutexGuard(const KMutexGuard&) = delete;
  KMutexGuard& operator=(const KMutexGuard&) = delete;

 private:
  PKMUTEX m_mutex;
};

CMixDevice* get_device_context(KSDEVICE* device);
CCaptureDevice* get_capture_device(KSDEVICE* device);

// a * b into out (32 bits); false when the product overflowed.
bool checked_multiply(uint32_t a, uint32_t b, uint32_t& out);
