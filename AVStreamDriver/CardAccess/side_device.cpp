// The side control device: creation and removal, and the create, close and device-control
// entries of the driver object, which serve side devices and pass every other request on to the
// handlers the KS class driver installed.
#include "AVStreamDriver/CardAccess/side_device.h"

#include <cstdio>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_transfers.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/lock_guards.h"

namespace {

PDRIVER_OBJECT g_driver = nullptr;
PDRIVER_DISPATCH g_ks_dispatch[IRP_MJ_MAXIMUM_FUNCTION + 1];

// Security of the side device: system and administrators, full access.
const WCHAR kSideDeviceSddl[] = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
// Setup class of the side devices.
constexpr GUID kSideDeviceClass = {0x6d0b5a3e, 0x31c4, 0x4b8e, {0x9a, 0x55, 0x2f, 0x61, 0x0c, 0x7e, 0x48, 0x13}};

constexpr size_t kNameChars = sizeof(SideDeviceExtension::link_name) / sizeof(WCHAR);

// Formats `format` with (1, 0, 0, index) into a 16-bit string of at most `capacity` characters.
void format_name(WCHAR* out, size_t capacity, const char* format, uint32_t index) {
  char text[kNameChars];
  int n = std::snprintf(text, sizeof text, format, 1, 0, 0, (int)index);
  size_t i = 0;
  for (; n > 0 && i < (size_t)n && i + 1 < capacity; i++) out[i] = (WCHAR)(unsigned char)text[i];
  out[i] = 0;
}

// The side device extension of `device`, or null when the request is not for a side device.
SideDeviceExtension* side_extension_of(PDEVICE_OBJECT device) {
  if (!device || device->Size < sizeof(SideDeviceExtension)) return nullptr;
  auto* ext = static_cast<SideDeviceExtension*>(device->DeviceExtension);
  if (!ext || !ext->owner || ext->owner->m_side_device != device) return nullptr;
  return ext;
}

NTSTATUS pass_on(PDEVICE_OBJECT device, PIRP irp, UCHAR major) {
  PDRIVER_DISPATCH handler = g_ks_dispatch[major];
  // Without a kept handler the request is failed here rather than left uncompleted.
  if (!handler) return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  return handler(device, irp);
}

}  // namespace

NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void CTolvaneAPI::TolvaneHookDispatch(PDRIVER_OBJECT driver) {
  g_driver = driver;
  for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; i++) g_ks_dispatch[i] = driver->MajorFunction[i];
  driver->MajorFunction[IRP_MJ_CREATE] = Tolvane_Dispatch_Create;
  driver->MajorFunction[IRP_MJ_CLOSE] = Tolvane_Dispatch_Close;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Tolvane_Dispatch_DeviceIoControl;
}

NTSTATUS CTolvaneAPI::TolvaneAddDevice(PDEVICE_OBJECT physicalDevice, uint32_t* index) {
  WCHAR device_name[kNameChars];
  UNICODE_STRING name;
  // Tools reach the card's registers and memory: system and administrators only.
  UNICODE_STRING sddl;
  RtlInitUnicodeString(&sddl, kSideDeviceSddl);
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  uint32_t i = 0;
  m_side_device = nullptr;
  for (; i < kMaxSideDevices; i++) {
    format_name(device_name, kNameChars, "\\Device\\zEV6000_v%d%d%d-%d", i);
    RtlInitUnicodeString(&name, device_name);
    status = IoCreateDeviceSecure(g_driver, sizeof(SideDeviceExtension), &name, FILE_DEVICE_UNKNOWN,
                                  FILE_DEVICE_SECURE_OPEN, FALSE, &sddl, &kSideDeviceClass, &m_side_device);
    if (NT_SUCCESS(status)) break;
    m_side_device = nullptr;
  }
  if (!NT_SUCCESS(status)) return status;
  *index = i;

  auto* ext = static_cast<SideDeviceExtension*>(m_side_device->DeviceExtension);
  m_side_ext = ext;
  RtlZeroMemory(ext, sizeof *ext);

  // Slot records: audio blocks first, then the video frames, each kind a closed ring.
  build_dma_slot_ring(ext->audio_slots, get_dma_slot_count_audio(), 0, kAudioSlotBytes, this, &audio_readers);
  build_dma_slot_ring(ext->video_slots, get_dma_slot_count_video(), get_dma_slot_count_audio() * kAudioSlotBytes,
                      kVideoSlotBytes, this, &video_readers);
  ext->current_audio = &ext->audio_slots[0];
  ext->current_video = &ext->video_slots[0];
  for (ULONG& w : ext->playback_transfer.shadow) w = 0xFFFFFFFF;
  for (ULONG& w : ext->capture_transfer.shadow) w = 0xFFFFFFFF;

  format_name(ext->link_name, kNameChars, "\\DosDevices\\zEV6000_v%d%d%d-%d", i);
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, ext->link_name);
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(m_side_device);
    m_side_device = nullptr;
    m_side_ext = nullptr;
    return status;
  }

  ext->physical_device = physicalDevice;
  ext->device = m_side_device;
  ext->owner = this;
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(m_side_device, DevicePowerState, d0);
  m_side_device->Flags |= DO_BUFFERED_IO;
  m_side_device->Flags &= ~(ULONG)DO_DEVICE_INITIALIZING;

  KeInitializeSpinLock(&ext->write_back_lock);
  KeInitializeTimer(&ext->poll_timer);
  KeInitializeDpc(&ext->poll_dpc, poll_dma_completion, ext);
  KeInitializeEvent(&ext->side_events[0], NotificationEvent, FALSE);
  KeInitializeEvent(&ext->side_events[1], NotificationEvent, FALSE);
  KeInitializeDpc(&ext->side_dpc, signal_side_events, ext);
  KeInitializeMutex(&ext->request_mutex, 0);
  KeInitializeSpinLock(&ext->event_lock);
  return status;
}

void CTolvaneAPI::TolvaneRemoveDevice() {
  if (!m_side_device) return;
  SideDeviceExtension* ext = m_side_ext;
  side_device_refuse_requests(ext);
  KeCancelTimer(&ext->poll_timer);
  KeRemoveQueueDpc(&ext->poll_dpc);
  KeRemoveQueueDpc(&ext->side_dpc);
  // A poll that was already running has ended before the extension goes.
  KeFlushQueuedDpcs();
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, ext->link_name);
  IoDeleteSymbolicLink(&link);
  IoDeleteDevice(m_side_device);
  m_side_device = nullptr;
  m_side_ext = nullptr;
  pDevExt = nullptr;
  for (uint32_t ch = 0; ch < get_channel_count(); ch++) {
    m_channels[ch].m_side_device = nullptr;
    m_channels[ch].pDevExt = nullptr;
  }
}

bool side_device_refuse_requests(SideDeviceExtension* ext, uint32_t timeout_ms) {
  if (!ext) return true;
  InterlockedExchange(&ext->refuse_requests, 1);
  for (uint32_t waited = 0;; waited++) {
    if (InterlockedCompareExchange(&ext->inflight_requests, 0, 0) == 0) return true;
    if (waited >= timeout_ms) return false;
    LARGE_INTEGER interval;
    interval.QuadPart = -10000;  // 1 ms
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
  }
}

NTSTATUS CTolvaneAPI::Tolvane_Dispatch_Create(PDEVICE_OBJECT device, PIRP irp) {
  SideDeviceExtension* ext = side_extension_of(device);
  if (!ext) return pass_on(device, irp, IRP_MJ_CREATE);
  if (!ext->dma_ready) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  // The next transfer arms the poll timer again.
  InterlockedExchange(&ext->poll_armed, 0);
  return CompleteIrp(irp, STATUS_SUCCESS, 0);
}

NTSTATUS CTolvaneAPI::Tolvane_Dispatch_Close(PDEVICE_OBJECT device, PIRP irp) {
  if (!side_extension_of(device)) return pass_on(device, irp, IRP_MJ_CLOSE);
  return CompleteIrp(irp, STATUS_SUCCESS, 0);
}

NTSTATUS CTolvaneAPI::Tolvane_Dispatch_DeviceIoControl(PDEVICE_OBJECT device, PIRP irp) {
  SideDeviceExtension* ext = side_extension_of(device);
  if (!ext) return pass_on(device, irp, IRP_MJ_DEVICE_CONTROL);
  if (InterlockedCompareExchange(&ext->refuse_requests, 0, 0))
    return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  InterlockedIncrement(&ext->inflight_requests);

  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* packet = static_cast<SideIoctlPacket*>(irp->AssociatedIrp.SystemBuffer);
  NTSTATUS status;
  if (!packet || stack->Parameters.DeviceIoControl.InputBufferLength < kSideIoctlPacketSize ||
      stack->Parameters.DeviceIoControl.OutputBufferLength < kSideIoctlPacketSize) {
    // The packet is read and written whole: shorter buffers never reach it.
    status = CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL, 0);
  } else if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_SIDE_DEVICE) {
    packet->error = kSideErrorOtherCode;
    status = CompleteIrp(irp, STATUS_NOT_IMPLEMENTED, kSideIoctlPacketSize);
  } else {
    // One request of the device at a time; a stop that came meanwhile refuses it.
    bool refused;
    {
      KMutexGuard serialised(&ext->request_mutex);
      refused = InterlockedCompareExchange(&ext->refuse_requests, 0, 0) != 0;
      if (!refused) {
        packet->error = kSideErrorNone;
        status = serve_side_command(ext, packet);
      }
    }
    status = refused ? CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES, 0)
                     : CompleteIrp(irp, status, kSideIoctlPacketSize);
  }
  InterlockedDecrement(&ext->inflight_requests);
  return status;
}
