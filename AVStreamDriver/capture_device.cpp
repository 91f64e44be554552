/*
 * Builds a card's capture objects when KS adds the device, brings the card up at Start and shuts
 * it down at Remove. DispatchCreate has to run first: DispatchPnpStart reaches both halves through
 * the pointer it leaves in the mix device. The mix device's `started` flag, read and changed under
 * g_start_stop_mutex, decides whether Start has to bring the card up and whether Remove has
 * anything to close. Once bagged, the objects belong to the KS device's object bag and are not
 * deleted here.
 */
#include "AVStreamDriver/capture_device.h"

#include "AVStreamDriver/TolvaneAPI.h"
#include "AVStreamDriver/kernel_helpers.h"
#include "AVStreamDriver/mix_device.h"

CCaptureDevice::CCaptureDevice() : m_stream_lock(0), m_audio(nullptr), m_video(nullptr), m_tolvane(nullptr) {
  KeInitializeSpinLock(&m_stream_lock);
}

namespace {
// Adds `item` to the device's bag; an item the bag does not take is freed.
template <class T>
NTSTATUS bag(PKSDEVICE device, T* item) {
  // The object bag may only be changed while the KS device is held. After a failure the item is
  // already deleted, so the caller must drop its pointer.
  KsAcquireDevice(device);
  NTSTATUS status = KsAddItemToObjectBag(device->Bag, item, delete_bag_item<T>);
  KsReleaseDevice(device);
  if (!NT_SUCCESS(status)) delete item;
  return status;
}
}  // namespace

NTSTATUS CCaptureDevice::DispatchCreate(PKSDEVICE device) {
  CMixDevice* mix = get_device_context(device);
  auto* capture = new (NonPagedPool, kTagCaptureDevice) CCaptureDevice;
  // The null test comes first, so that a failed allocation never reaches the bag. On an early
  // return here or below, what was bagged before stays with the bag.
  if (!capture || !NT_SUCCESS(bag(device, capture))) return STATUS_INSUFFICIENT_RESOURCES;
  mix->m_capture_device = capture;
  capture->m_tolvane = mix->m_tolvane;

  auto* audio = new (NonPagedPool, kTagAudioCaptureDevice) CAudioCaptureDevice(device);
  if (!audio || !NT_SUCCESS(bag(device, audio))) return STATUS_INSUFFICIENT_RESOURCES;
  capture->m_audio = audio;

  auto* video = new (NonPagedPool, kTagVideoCaptureDevice) CVideoCaptureDevice(device);
  if (!video || !NT_SUCCESS(bag(device, video))) return STATUS_INSUFFICIENT_RESOURCES;
  capture->m_video = video;
  return STATUS_SUCCESS;
}

NTSTATUS CCaptureDevice::DispatchPnpStart(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST translated,
                                          PCM_RESOURCE_LIST untranslated) {
  DbgPrint("tolvane  AVS  %s %d\n\n", "CCaptureDevice::DispatchPnpStart", __LINE__);
  CMixDevice* mix = get_device_context(device);
  CCaptureDevice* capture = mix->m_capture_device;
  CTolvaneAPI* tolvane = mix->m_tolvane;

  // Start and Remove both wait on this mutex, so neither sees the card half started or half
  // closed.
  KeWaitForSingleObject(&g_start_stop_mutex, Executive, KernelMode, FALSE, nullptr);
  if (!mix->started) {
    mix->started = true;
    // A list without a full descriptor carries no resources either.
    if (translated && untranslated && translated->Count && untranslated->Count) {
      // The card takes the untranslated list first, the reverse of this method's own parameter
      // order.
      if (tolvane->TolvaneStartDevice(&untranslated->List[0].PartialResourceList,
                                      &translated->List[0].PartialResourceList) != STATUS_SUCCESS) {
        KeReleaseMutex(&g_start_stop_mutex, FALSE);
        DbgPrint("tolvane  AVS  %s  %d   TolvaneStartDevice  Failed!!!!!\n\n", "CCaptureDevice::DispatchPnpStart",
                 __LINE__);
        return STATUS_INSUFFICIENT_RESOURCES;
      }
      if (!tolvane->TolvaneOpenCard()) {
        KeReleaseMutex(&g_start_stop_mutex, FALSE);
        DbgPrint("tolvane  AVS  %s  %d   OpenCard Failed!!!!!\n\n", "CCaptureDevice::DispatchPnpStart", __LINE__);
        return STATUS_ADAPTER_HARDWARE_ERROR;
      }
    } else {
      DbgPrint("tolvane  AVS  %s  Parameters.StartDevice.AllocatedResources == NULL \n\n",
               "CCaptureDevice::DispatchPnpStart");
      // With no resources the card was not opened. Clearing the flag makes Remove skip the close
      // and lets a later Start try again; this Start still goes on to the two halves.
      mix->started = false;
    }
  }
  KeReleaseMutex(&g_start_stop_mutex, FALSE);

  if (!NT_SUCCESS(capture->m_audio->DispatchPnpStart()) || !NT_SUCCESS(capture->m_video->DispatchPnpStart()))
    return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

void CCaptureDevice::DispatchPnpRemove(PKSDEVICE device, PIRP) {
  CMixDevice* mix = get_device_context(device);
  CTolvaneAPI* tolvane = mix->m_tolvane;
  // Runs before the mutex is taken and whether or not the card was started, so the request to stop
  // the DMA threads precedes the closing of the card.
  tolvane->TolvaneStopAllDmaThreads();
  KeWaitForSingleObject(&g_start_stop_mutex, Executive, KernelMode, FALSE, nullptr);
  if (mix->started) {
    // Cleared under the mutex, so that a second Remove finds nothing left to close.
    mix->started = false;
    tolvane->TolvaneCloseCard();
    tolvane->TolvaneStopDevice();
    tolvane->TolvaneRemoveDevice();
  }
  KeReleaseMutex(&g_start_stop_mutex, FALSE);
}

NTSTATUS CAudioCaptureDevice::DispatchPnpStart() { return STATUS_SUCCESS; }

void CAudioCaptureDevice::DispatchPnpStop() {
  // The capture side holds no hardware object.
  m_hardware = nullptr;
}

NTSTATUS CVideoCaptureDevice::DispatchPnpStart() { return STATUS_SUCCESS; }

void CVideoCaptureDevice::DispatchPnpStop() { m_hardware = nullptr; }
