// Small kernel-mode helpers of the KS layer: pool tags, spin-lock and mutex guards, accessors of
// the per-card objects and an overflow-checked multiplication. Allocation and waits are in Runtime/.
#pragma once

#include "AVStreamDriver/Runtime/pool_object.h"
#include "AVStreamDriver/Runtime/runtime.h"
#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/ntddk.h"

struct KSDEVICE;
class CMixDevice;
class CCaptureDevice;

// Pool tags of the KS layer.
constexpr ULONG kTagMixDevice = PV_FOURCC("dxim");
constexpr ULONG kTagTolvaneApi = PV_FOURCC("ipam");
constexpr ULONG kTagCaptureDevice = PV_FOURCC("cdcc");
constexpr ULONG kTagAudioCaptureDevice = PV_FOURCC("dcua");
constexpr ULONG kTagVideoCaptureDevice = PV_FOURCC("dcdv");
constexpr ULONG kTagAudioFilter = PV_FOURCC("fcua");
constexpr ULONG kTagVideoFilter = PV_FOURCC("fcdv");
constexpr ULONG kTagAudioPin = PV_FOURCC("pcua");
constexpr ULONG kTagVideoPin = PV_FOURCC("pcdv");
constexpr ULONG kTagSynthRgb = PV_FOURCC("IsyR");
constexpr ULONG kTagSynthYuv = PV_FOURCC("IsyY");
constexpr ULONG kTagVideoFormat = PV_FOURCC("XSVA");
constexpr ULONG kTagIoApi = PV_FOURCC("paoi");
constexpr ULONG kTagMappingList = PV_FOURCC("c00n");  // the pump's mapping entries
constexpr ULONG kTagFifoEntry = PV_FOURCC("100n");    // frame fifo entries from the lookaside list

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
