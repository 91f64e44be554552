// Driver entry and the KS device context of a card (CMixDevice): the root of everything the
// driver keeps for the card, with the card's frame FIFOs, its card access object and the check
// thread that applies pending picture controls.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/fifo.h"
#include "Platform/Ks/ks.h"
#include "Runtime/pool_object.h"

class CTolvaneAPI;
class CCaptureDevice;
class CRenderDevice;

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);

// Serialises opening, starting, stopping and closing of every card.
extern KMUTEX g_start_stop_mutex;
// The driver's device descriptor: device dispatch only, no filter descriptors.
extern const KSDEVICE_DESCRIPTOR g_device_descriptor;

// Free callback of an object-bag item: the item's deleting destructor.
template <class T>
VOID delete_bag_item(PVOID item) {
  delete static_cast<T*>(item);
}

class CMixDevice : public PoolObject {
 public:
  // Frame FIFO sizes: payload bytes and queue bound.
  static constexpr uint64_t kVideoFifoAPayload = 6912000;
  static constexpr uint64_t kVideoFifoBPayload = 9216000;
  static constexpr uint64_t kAudioFifoPayload = 890880;
  static constexpr uint64_t kPlaybackFifoPayload = 4608000;
  static constexpr uint64_t kCaptureFifoBound = 8;
  static constexpr uint64_t kPlaybackFifoBound = 60;

  CMixDevice();
  ~CMixDevice();
  CMixDevice(const CMixDevice&) = delete;
  CMixDevice& operator=(const CMixDevice&) = delete;

  static NTSTATUS DispatchCreate(PKSDEVICE device);
  static NTSTATUS DispatchPnpStart(PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translated,
                                   PCM_RESOURCE_LIST untranslated);
  static void DispatchPnpStop(PKSDEVICE device, PIRP irp);
  static void DispatchPnpRemove(PKSDEVICE device, PIRP irp);
  // The card was pulled: it is marked gone, so no thread touches it any more.
  static void DispatchSurpriseRemoval(PKSDEVICE device, PIRP irp);
  static void DispatchSetPower(PKSDEVICE device, PIRP irp, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from);
  static VOID check_thread(PVOID context);
  // Stops the check thread and waits for it to end, until `timeout` when given (a thread held up
  // in a card access stays referenced and is waited for again before the card goes). Returns
  // whether it has ended.
  bool end_check_thread(LARGE_INTEGER* timeout = nullptr);
  // Removal's release of the card: stops the card's DMA threads and, when started, closes the
  // card and frees its hardware and side device.
  void release_card();
  // Removal left to a thread of its own while other threads still run: waits for them, releases
  // the card and frees the context.
  static VOID finish_remove(PVOID context);

  bool started;  // changed only under g_start_stop_mutex
  CRenderDevice* m_playback_device;
  CCaptureDevice* m_capture_device;
  uint32_t m_side_index;
  fifo m_video_fifo_a;
  fifo m_playback_fifo;
  fifo m_video_fifo_b;
  fifo m_audio_fifo;
  CTolvaneAPI* m_tolvane;
  LONG volatile stop_check_thread;  // set by the stop, polled by the check thread
  PVOID m_check_thread;  // referenced thread object while the check thread runs
};
