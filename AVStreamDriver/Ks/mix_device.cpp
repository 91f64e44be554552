#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/CardAccess/video_process.h"

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/render_device.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

KMUTEX g_start_stop_mutex;

namespace {
// Stop waits this long for the check thread to end.
constexpr uint32_t kStopWaitMs = 200;
const KSDEVICE_DISPATCH g_device_dispatch = {
    CMixDevice::DispatchCreate,     // Add
    CMixDevice::DispatchPnpStart,   // Start
    nullptr,                        // PostStart
    nullptr,                        // QueryStop
    nullptr,                        // CancelStop
    CMixDevice::DispatchPnpStop,    // Stop
    nullptr,                        // QueryRemove
    nullptr,                        // CancelRemove
    CMixDevice::DispatchPnpRemove,  // Remove
    nullptr,                        // QueryCapabilities
    CMixDevice::DispatchSurpriseRemoval,  // SurpriseRemoval
    nullptr,                        // QueryPower
    CMixDevice::DispatchSetPower,   // SetPower
    nullptr,                        // QueryInterface
};
}  // namespace

const KSDEVICE_DESCRIPTOR g_device_descriptor = {&g_device_dispatch, 0, nullptr, 0};

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) {
  DbgPrint("tolvane  AVS  %s  %s %s\n\n", "DriverEntry", __DATE__, __TIME__);
  KeInitializeMutex(&g_start_stop_mutex, 0);
  install_image_allocator();  // the image primitives allocate from the pool
  NTSTATUS status = KsInitializeDriver(driverObject, registryPath, &g_device_descriptor);
  CTolvaneAPI::TolvaneHookDispatch(driverObject);
  return status;
}

CMixDevice* get_device_context(KSDEVICE* device) { return static_cast<CMixDevice*>(device->Context); }

CCaptureDevice* get_capture_device(KSDEVICE* device) {
  CMixDevice* mix = get_device_context(device);
  return mix ? mix->m_capture_device : nullptr;
}

CMixDevice::CMixDevice()
    : started(false),
      m_playback_device(nullptr),
      m_capture_device(nullptr),
      m_side_index(0),
      m_tolvane(nullptr),
      stop_check_thread(0),
      m_check_thread(nullptr) {
  if (capture_enabled()) {
    m_video_fifo_a.init(kVideoFifoAPayload, kCaptureFifoBound);
    m_video_fifo_b.init(kVideoFifoBPayload, kCaptureFifoBound);
    m_audio_fifo.init(kAudioFifoPayload, kCaptureFifoBound);
  }
  if (render_enabled()) m_playback_fifo.init(kPlaybackFifoPayload, kPlaybackFifoBound);
  m_tolvane = new (NonPagedPool, kTagTolvaneApi) CTolvaneAPI;
  if (m_tolvane) m_tolvane->set_playback_fifo(&m_playback_fifo);
}

CMixDevice::~CMixDevice() {
  end_check_thread();
  if (m_tolvane) {
    // A side device left behind (Add failed after creating it, or the card was never started)
    // must not outlive the card access object its extension names.
    m_tolvane->TolvaneRemoveDevice();
    delete m_tolvane;
    m_tolvane = nullptr;
  }
  if (capture_enabled()) {
    m_video_fifo_a.uninit();
    m_video_fifo_b.uninit();
    m_audio_fifo.uninit();
  }
  if (render_enabled()) m_playback_fifo.uninit();
}

NTSTATUS CMixDevice::DispatchCreate(PKSDEVICE device) {
  auto* mix = new (NonPagedPool, kTagMixDevice) CMixDevice;
  if (!mix) return STATUS_INSUFFICIENT_RESOURCES;
  if (!mix->m_tolvane) {
    delete mix;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  KsAcquireDevice(device);
  NTSTATUS status = KsAddItemToObjectBag(device->Bag, mix, delete_bag_item<CMixDevice>);
  if (NT_SUCCESS(status)) device->Context = mix;
  KsReleaseDevice(device);
  if (!NT_SUCCESS(status)) {
    delete mix;
    return status;
  }

  // The card works without its side control device (a 65th card, a name in use).
  status = mix->m_tolvane->TolvaneAddDevice(device->PhysicalDeviceObject, &mix->m_side_index);
  if (!NT_SUCCESS(status)) DbgPrint("tolvane  %s  no side device: 0x%x\n\n", "CMixDevice::DispatchCreate", status);

  if (capture_enabled() && !NT_SUCCESS(CCaptureDevice::DispatchCreate(device))) {
    mix->m_tolvane->TolvaneRemoveDevice();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (render_enabled() && !NT_SUCCESS(CRenderDevice::DispatchCreate(device))) {
    mix->m_tolvane->TolvaneRemoveDevice();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CMixDevice::DispatchPnpStart(PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translated,
                                      PCM_RESOURCE_LIST untranslated) {
  CMixDevice* mix = get_device_context(device);
  if (capture_enabled() && !NT_SUCCESS(CCaptureDevice::DispatchPnpStart(device, irp, translated, untranslated)))
    return STATUS_INSUFFICIENT_RESOURCES;
  if (render_enabled()) {
    const NTSTATUS status = CRenderDevice::DispatchPnpStart(device, irp, translated, untranslated);
    if (!NT_SUCCESS(status)) return status;
  }

  InterlockedExchange(&mix->stop_check_thread, 0);
  HANDLE thread = nullptr;
  // Without the thread the card simply has no picture-control polling.
  if (!mix->m_check_thread &&
      NT_SUCCESS(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, check_thread, mix))) {
    PVOID object = nullptr;
    if (NT_SUCCESS(ObReferenceObjectByHandle(thread, SYNCHRONIZE, *PsThreadType, KernelMode, &object, nullptr)))
      mix->m_check_thread = object;
    ZwClose(thread);
  }
  return STATUS_SUCCESS;
}

// The check thread takes the API mutex: it must have ended before the card goes away.
bool CMixDevice::end_check_thread(LARGE_INTEGER* timeout) {
  InterlockedExchange(&stop_check_thread, 1);
  if (!m_check_thread) return true;
  if (KeWaitForSingleObject(m_check_thread, Executive, KernelMode, FALSE, timeout) == STATUS_TIMEOUT) {
    DbgPrint("tolvane  %s  still running\n", "CMixDevice::check_thread");
    return false;
  }
  ObDereferenceObject(m_check_thread);
  m_check_thread = nullptr;
  return true;
}

void CMixDevice::release_card() {
  m_tolvane->TolvaneStopAllDmaThreads();
  KMutexGuard guard(&g_start_stop_mutex);
  if (started) {
    started = false;
    m_tolvane->TolvaneCloseCard();
    m_tolvane->TolvaneStopDevice();
    m_tolvane->TolvaneRemoveDevice();
  }
}

VOID CMixDevice::finish_remove(PVOID context) {
  auto* mix = static_cast<CMixDevice*>(context);
  mix->end_check_thread(nullptr);
  mix->m_tolvane->end_all_dma_threads(nullptr);
  mix->release_card();
  DbgPrint("tolvane  %s  threads ended, card released\n", "CMixDevice::finish_remove");
  delete mix;
}

void CMixDevice::DispatchPnpStop(PKSDEVICE device, PIRP) {
  CMixDevice* mix = get_device_context(device);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -10000LL * kStopWaitMs;
  mix->end_check_thread(&timeout);
  if (capture_enabled()) {
    if (CCaptureDevice* capture = mix->m_capture_device) {
      if (capture->m_audio) capture->m_audio->DispatchPnpStop();
      if (capture->m_video) capture->m_video->DispatchPnpStop();
    }
  }
}

void CMixDevice::DispatchPnpRemove(PKSDEVICE device, PIRP irp) {
  if (CMixDevice* mix = get_device_context(device)) {
    LARGE_INTEGER deadline;
    deadline.QuadPart = now_100ns() + 10000LL * CConfig::kThreadEndWaitMs;
    const bool check_ended = mix->end_check_thread(&deadline);
    if (!mix->m_tolvane->end_all_dma_threads(&deadline) || !check_ended) {
      // A thread still running uses the context and the open card: they stay until it has ended,
      // and a thread of their own then releases the card and frees the context. The card itself is
      // let go now: no thread touches it any more, and the threads' waits on it end.
      mix->m_tolvane->mark_card_gone();
      KsRemoveItemFromObjectBag(device->Bag, mix, FALSE);
      HANDLE thread = nullptr;
      if (NT_SUCCESS(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, finish_remove, mix)))
        ZwClose(thread);
      DbgPrint("tolvane  %s  threads still running: the card is released when they end\n",
               "CMixDevice::DispatchPnpRemove");
      return;
    }
  }
  if (capture_enabled()) CCaptureDevice::DispatchPnpRemove(device, irp);
  if (render_enabled()) CRenderDevice::DispatchPnpRemove(device, irp);
}

void CMixDevice::DispatchSurpriseRemoval(PKSDEVICE device, PIRP) {
  if (CMixDevice* mix = get_device_context(device)) mix->m_tolvane->mark_card_gone();
}

void CMixDevice::DispatchSetPower(PKSDEVICE device, PIRP, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from) {
  CMixDevice* mix = get_device_context(device);
  CTolvaneAPI* tolvane = mix->m_tolvane;
  SideDeviceExtension* ext = tolvane->side_extension();
  if (to == PowerDeviceD0) {
    // The API mutex exists once the card has been opened; a card never opened is not reopened.
    if (PKMUTEX api = tolvane->m_api_mutex) {
      KMutexGuard guard(api);
      tolvane->reopen_card();
      if (ext) ext->power_down = 0;
    } else if (ext) {
      ext->power_down = 0;
    }
    DbgPrint("tolvane  Power on!\n");
  } else if (from == PowerDeviceD0) {
    if (ext) ext->power_down = 1;
    DbgPrint("tolvane  Power down!\n");
  }
}

VOID CMixDevice::check_thread(PVOID context) {
  auto* mix = static_cast<CMixDevice*>(context);
  DbgPrint("tolvane  %s --->  %s %s\n\n", "CMixDevice::check_thread", __DATE__, __TIME__);
  while (!InterlockedCompareExchange(&mix->stop_check_thread, 0, 0)) {
    CConfig::delay_ms(1);
    SideDeviceExtension* ext = mix->m_tolvane->side_extension();
    if (!(ext && ext->power_down)) mix->m_tolvane->check_video_color_property();
  }
  DbgPrint("tolvane  %s <---  %s %s\n\n", "CMixDevice::check_thread", __DATE__, __TIME__);
}
