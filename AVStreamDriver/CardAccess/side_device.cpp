// The side control device: creation and removal, and the create, close and device-control
// entries of the driver object, which serve side devices and pass every other request on to the
// handlers the KS class driver installed.
#include "AVStreamDriver/CardAccess/side_device.h"

#include <cstdio>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"

namespace {

PDRIVER_OBJECT g_driver = nullptr;
PDRIVER_DISPATCH g_ks_dispatch[IRP_MJ_MAXIMUM_FUNCTION + 1];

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
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  uint32_t i = 0;
  m_side_device = nullptr;
  for (; i < kMaxSideDevices; i++) {
    format_name(device_name, kNameChars, "\\Device\\zEV6000_v%d%d%d-%d", i);
    RtlInitUnicodeString(&name, device_name);
    status = IoCreateDevice(g_driver, sizeof(SideDeviceExtension), &name, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN,
                            FALSE, &m_side_device);
    if (NT_SUCCESS(status)) break;
    m_side_device = nullptr;
  }
  if (!NT_SUCCESS(status)) return status;
  *index = i;

  auto* ext = static_cast<SideDeviceExtension*>(m_side_device->DeviceExtension);
  m_side_ext = ext;
  RtlZeroMemory(ext, sizeof *ext);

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
  m_side_device->Flags |= DO_BUFFERED_IO;
  m_side_device->Flags &= ~(ULONG)DO_DEVICE_INITIALIZING;
  return status;
}

void CTolvaneAPI::TolvaneRemoveDevice() {
  if (!m_side_device) return;
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, m_side_ext->link_name);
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

NTSTATUS CTolvaneAPI::Tolvane_Dispatch_Create(PDEVICE_OBJECT device, PIRP irp) {
  SideDeviceExtension* ext = side_extension_of(device);
  if (!ext) return pass_on(device, irp, IRP_MJ_CREATE);
  return CompleteIrp(irp, ext->dma_ready ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES, 0);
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
  } else {
    packet->error = kSideErrorNone;
    status = STATUS_SUCCESS;
    if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_SIDE_DEVICE) {
      packet->error = kSideErrorOtherCode;
      status = STATUS_NOT_IMPLEMENTED;
    } else if (packet->command == IOCTL_GET_VERSION) {
      packet->value = 0x10000;
    } else {
      packet->error = kSideErrorUnlistedCommand;
    }
    status = CompleteIrp(irp, status, kSideIoctlPacketSize);
  }
  InterlockedDecrement(&ext->inflight_requests);
  return status;
}
