// The bridge API's entry points: each one request through the door.
#include "Platform/Plx/plx_api.h"

#include "Platform/Plx/plx_sim.h"

using plxsim::Call;
using plxsim::Request;

namespace {

Request make(Call call, PlxDeviceObject* device) {
  Request r;
  r.call = call;
  r.device = device;
  return r;
}

// A call that answers a value and stores its status.
uint32_t value_call(Request& r, PLX_STATUS* status) {
  uint32_t value = 0;
  r.out = &value;
  PLX_STATUS s = plxsim::send(r);
  if (status) *status = s;
  return value;
}

}  // namespace

extern "C" {

PLX_STATUS PlxPci_DriverVersion(PlxDeviceObject* device, uint8_t* major, uint8_t* minor, uint8_t* revision) {
  Request r = make(Call::DriverVersion, device);
  uint8_t bytes[3] = {};
  r.out_bytes = bytes;
  PLX_STATUS s = plxsim::send(r);
  if (plxsim::installed()) {
    if (major) *major = bytes[0];
    if (minor) *minor = bytes[1];
    if (revision) *revision = bytes[2];
  }
  return s;
}

PLX_STATUS PlxPci_DeviceFind(PlxDeviceKey* key, uint8_t n) {
  Request r = make(Call::DeviceFind, nullptr);
  r.key = key;
  r.index = n;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DeviceOpen(PlxDeviceKey* key, PlxDeviceObject* device) {
  Request r = make(Call::DeviceOpen, device);
  r.key = key;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DeviceClose(PlxDeviceObject* device) {
  Request r = make(Call::DeviceClose, device);
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DeviceReset(PlxDeviceObject* device) {
  Request r = make(Call::DeviceReset, device);
  return plxsim::send(r);
}

PLX_STATUS PlxPci_PciBarMap(PlxDeviceObject* device, uint8_t bar, void** address) {
  Request r = make(Call::BarMap, device);
  r.index = bar;
  r.buffer = address;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_PciBarUnmap(PlxDeviceObject* device, void** address) {
  Request r = make(Call::BarUnmap, device);
  r.buffer = address;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_PciBarSpaceRead(PlxDeviceObject* device, uint8_t bar, uint32_t offset, void* buffer, uint32_t bytes,
                                  uint32_t /*accessBits*/, uint8_t /*offsetIsBar*/) {
  Request r = make(Call::BarSpaceRead, device);
  r.index = bar;
  r.offset = offset;
  r.buffer = buffer;
  r.value = bytes;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_PciBarSpaceWrite(PlxDeviceObject* device, uint8_t bar, uint32_t offset, const void* buffer,
                                   uint32_t bytes, uint32_t /*accessBits*/, uint8_t /*offsetIsBar*/) {
  Request r = make(Call::BarSpaceWrite, device);
  r.index = bar;
  r.offset = offset;
  r.buffer = const_cast<void*>(buffer);
  r.value = bytes;
  return plxsim::send(r);
}

uint32_t PlxPci_PlxRegisterRead(PlxDeviceObject* device, uint32_t offset, PLX_STATUS* status) {
  Request r = make(Call::BridgeRegisterRead, device);
  r.offset = offset;
  return value_call(r, status);
}

PLX_STATUS PlxPci_PlxRegisterWrite(PlxDeviceObject* device, uint32_t offset, uint32_t value) {
  Request r = make(Call::BridgeRegisterWrite, device);
  r.offset = offset;
  r.value = value;
  return plxsim::send(r);
}

uint32_t PlxPci_PciRegisterReadFast(PlxDeviceObject* device, uint16_t offset, PLX_STATUS* status) {
  Request r = make(Call::ConfigReadFast, device);
  r.offset = offset;
  return value_call(r, status);
}

PLX_STATUS PlxPci_PciRegisterWriteFast(PlxDeviceObject* device, uint16_t offset, uint32_t value) {
  Request r = make(Call::ConfigWriteFast, device);
  r.offset = offset;
  r.value = value;
  return plxsim::send(r);
}

uint32_t PlxPci_PciRegisterRead(uint8_t bus, uint8_t slot, uint8_t function, uint16_t offset, PLX_STATUS* status) {
  Request r = make(Call::PciRegisterRead, nullptr);
  r.index = bus;
  r.slot = slot;
  r.function = function;
  r.offset = offset;
  return value_call(r, status);
}

uint8_t PlxPci_EepromPresent(PlxDeviceObject* device, PLX_STATUS* status) {
  Request r = make(Call::EepromPresent, device);
  return static_cast<uint8_t>(value_call(r, status));
}

PLX_STATUS PlxPci_EepromReadByOffset(PlxDeviceObject* device, uint16_t offset, uint32_t* value) {
  Request r = make(Call::EepromRead, device);
  r.offset = offset;
  r.out = value;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_EepromWriteByOffset(PlxDeviceObject* device, uint16_t offset, uint32_t value) {
  Request r = make(Call::EepromWrite, device);
  r.offset = offset;
  r.value = value;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_InterruptEnable(PlxDeviceObject* device, PlxInterrupt* sources) {
  Request r = make(Call::InterruptEnable, device);
  r.sources = sources;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_InterruptDisable(PlxDeviceObject* device, PlxInterrupt* sources) {
  Request r = make(Call::InterruptDisable, device);
  r.sources = sources;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_NotificationRegisterFor(PlxDeviceObject* device, PlxInterrupt* sources, PlxNotifyObject* notify) {
  Request r = make(Call::NotificationRegister, device);
  r.sources = sources;
  r.notify = notify;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_NotificationWait(PlxDeviceObject* device, PlxNotifyObject* notify, uint64_t timeoutMs) {
  Request r = make(Call::NotificationWait, device);
  r.notify = notify;
  r.timeout_ms = timeoutMs;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_NotificationCancel(PlxDeviceObject* device, PlxNotifyObject* notify) {
  Request r = make(Call::NotificationCancel, device);
  r.notify = notify;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DmaChannelOpen(PlxDeviceObject* device, uint8_t channel, PlxDmaProperties* properties) {
  Request r = make(Call::DmaChannelOpen, device);
  r.index = channel;
  r.properties = properties;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DmaChannelClose(PlxDeviceObject* device, uint8_t channel) {
  Request r = make(Call::DmaChannelClose, device);
  r.index = channel;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DmaTransferUserBuffer(PlxDeviceObject* device, uint8_t channel, PlxDmaParams* params,
                                        uint64_t timeoutMs) {
  Request r = make(Call::DmaTransfer, device);
  r.index = channel;
  r.params = params;
  r.timeout_ms = timeoutMs;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DmaStatus(PlxDeviceObject* device, uint8_t channel) {
  Request r = make(Call::DmaStatus, device);
  r.index = channel;
  return plxsim::send(r);
}

PLX_STATUS PlxPci_DmaControl(PlxDeviceObject* device, uint8_t channel, uint32_t command) {
  Request r = make(Call::DmaControl, device);
  r.index = channel;
  r.value = command;
  return plxsim::send(r);
}

}  // extern "C"
