// The capture side of a card: CCaptureDevice and its audio and video halves, all items of the
// KS device's object bag.
#pragma once

#include <cstdint>

#include "AVStreamDriver/pool_object.h"
#include "Platform/Ks/ks.h"

class CTolvaneAPI;
class CAudioCaptureDevice;
class CVideoCaptureDevice;

class CCaptureDevice : public PoolObject {
 public:
  CCaptureDevice();

  // From KS Add: creates and bags the capture device and its two halves.
  static NTSTATUS DispatchCreate(PKSDEVICE device);
  // From KS Start: starts and opens the card once, then starts both halves.
  static NTSTATUS DispatchPnpStart(PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translated,
                                   PCM_RESOURCE_LIST untranslated);
  // From KS Remove: stops the DMA threads and, when the card was started, closes and releases it.
  static void DispatchPnpRemove(PKSDEVICE device, PIRP irp);

  KSPIN_LOCK m_stream_lock;  // held by the card's pins around their KS stream pointers
  CAudioCaptureDevice* m_audio;
  CVideoCaptureDevice* m_video;
  CTolvaneAPI* m_tolvane;
};

class CAudioCaptureDevice : public PoolObject {
 public:
  explicit CAudioCaptureDevice(PKSDEVICE device) : m_device(device), m_hardware(nullptr) {}
  NTSTATUS DispatchPnpStart();
  void DispatchPnpStop();

  PKSDEVICE m_device;
  PVOID m_hardware;  // never set on the capture side
};

class CVideoCaptureDevice : public PoolObject {
 public:
  explicit CVideoCaptureDevice(PKSDEVICE device) : m_device(device), m_hardware(nullptr) {}
  NTSTATUS DispatchPnpStart();
  void DispatchPnpStop();

  PKSDEVICE m_device;
  PVOID m_hardware;  // never set on the capture side
};
