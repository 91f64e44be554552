// Stand-in of the PCI-bridge chip maker's user-mode API: the device key and object, the
// interrupt, notification and DMA records, and the 27 entry points the bridge card device calls.
// Every entry point hands one request to the bridge-driver door (`plx_sim.h`); without a driver
// installed, as inside the driver, each answers success and writes no output.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t PLX_STATUS;

// Statuses.
constexpr PLX_STATUS kPlxSuccess = 0x200;
constexpr PLX_STATUS kPlxFailed = 0x201;
constexpr PLX_STATUS kPlxNullParam = 0x202;
constexpr PLX_STATUS kPlxNoDevice = 0x204;
constexpr PLX_STATUS kPlxAlreadyOpen = 0x206;
constexpr PLX_STATUS kPlxInvalidIndex = 0x20B;
constexpr PLX_STATUS kPlxWaitTimeout = 0x214;
constexpr PLX_STATUS kPlxDmaInProgress = 0x21A;

// Tag of an open device object and of a key the search filled.
constexpr uint32_t kPlxObjectValid = 0x5F504C58;
// Any bus, slot, function, revision; any 16-bit id.
constexpr uint8_t kPlxAnyByte = 0xFF;
constexpr uint16_t kPlxAnyId = 0xFFFF;
// Position of the maker's generic DMA driver in the driver-name list.
constexpr uint8_t kPlxDmaDriverIndex = 20;

// Which device and how it is reached.
struct PlxDeviceKey {
  uint32_t tag;
  uint8_t bus;        // 4
  uint8_t slot;       // 5
  uint8_t function;   // 6
  uint8_t reserved7;
  uint16_t vendor_id;      // 8
  uint16_t device_id;      // 10
  uint16_t sub_vendor_id;  // 12
  uint16_t sub_device_id;  // 14
  uint8_t revision;        // 16
  uint8_t reserved17[4];
  uint8_t driver_index;    // 21: position of the serving driver in the driver-name list
  uint8_t device_number;   // 22
  uint8_t access_mode;     // 23: 0 PCI
  uint8_t reserved24[12];
};
static_assert(sizeof(PlxDeviceKey) == 36);
static_assert(offsetof(PlxDeviceKey, bus) == 4 && offsetof(PlxDeviceKey, vendor_id) == 8 &&
              offsetof(PlxDeviceKey, device_id) == 10 && offsetof(PlxDeviceKey, sub_vendor_id) == 12 &&
              offsetof(PlxDeviceKey, sub_device_id) == 14 && offsetof(PlxDeviceKey, revision) == 16 &&
              offsetof(PlxDeviceKey, driver_index) == 21 && offsetof(PlxDeviceKey, access_mode) == 23);

// An opened device: tag, key copy, the driver handle and the BARs the open found.
struct PlxDeviceObject {
  uint32_t tag;
  PlxDeviceKey key;
  uint64_t handle;
  uint64_t bar_physical[6];
  uint32_t bar_size[6];
  uint8_t reserved[240];
};
static_assert(sizeof(PlxDeviceObject) == 360 && offsetof(PlxDeviceObject, handle) == 40);

// Interrupt sources: byte 4 bits.
struct PlxInterrupt {
  uint32_t doorbell;
  uint8_t sources;
  uint8_t reserved[7];
};
static_assert(sizeof(PlxInterrupt) == 12 && offsetof(PlxInterrupt, sources) == 4);
constexpr uint8_t kPlxIntPci = 1u << 0;
constexpr uint8_t kPlxIntLocal1 = 1u << 2;
constexpr uint8_t kPlxIntLocal2 = 1u << 3;
constexpr uint8_t kPlxIntDma0 = 1u << 4;  // channel c: bit 4 + c

// A registered notification: its driver id once registered.
struct PlxNotifyObject {
  uint32_t tag;
  uint32_t reserved;
  uint64_t id;
  uint64_t event;
};
static_assert(sizeof(PlxNotifyObject) == 24);

// DMA channel properties: byte 8 bits 0-2 (ready input, burst, continuous burst), byte 10 bits
// 0-1 (local bus width: 2 = 32 bits).
struct PlxDmaProperties {
  uint8_t reserved0[8];
  uint8_t bus_flags;
  uint8_t reserved9;
  uint8_t width;
  uint8_t reserved11;
};
static_assert(sizeof(PlxDmaProperties) == 12);

// One user-buffer transfer.
struct PlxDmaParams {
  uint64_t user_address;
  uint32_t local_address;
  uint32_t byte_count;
  uint8_t direction;  // 0 host to card, 1 card to host
  uint8_t reserved[7];
};

// DMA control commands.
constexpr uint32_t kPlxDmaPause = 0;
constexpr uint32_t kPlxDmaPauseImmediate = 1;
constexpr uint32_t kPlxDmaResume = 2;
constexpr uint32_t kPlxDmaAbort = 3;

extern "C" {
PLX_STATUS PlxPci_DriverVersion(PlxDeviceObject* device, uint8_t* major, uint8_t* minor, uint8_t* revision);
PLX_STATUS PlxPci_DeviceFind(PlxDeviceKey* key, uint8_t n);
PLX_STATUS PlxPci_DeviceOpen(PlxDeviceKey* key, PlxDeviceObject* device);
PLX_STATUS PlxPci_DeviceClose(PlxDeviceObject* device);
PLX_STATUS PlxPci_DeviceReset(PlxDeviceObject* device);
PLX_STATUS PlxPci_PciBarMap(PlxDeviceObject* device, uint8_t bar, void** address);
PLX_STATUS PlxPci_PciBarUnmap(PlxDeviceObject* device, void** address);
PLX_STATUS PlxPci_PciBarSpaceRead(PlxDeviceObject* device, uint8_t bar, uint32_t offset, void* buffer, uint32_t bytes,
                                  uint32_t accessBits, uint8_t offsetIsBar);
PLX_STATUS PlxPci_PciBarSpaceWrite(PlxDeviceObject* device, uint8_t bar, uint32_t offset, const void* buffer,
                                   uint32_t bytes, uint32_t accessBits, uint8_t offsetIsBar);
uint32_t PlxPci_PlxRegisterRead(PlxDeviceObject* device, uint32_t offset, PLX_STATUS* status);
PLX_STATUS PlxPci_PlxRegisterWrite(PlxDeviceObject* device, uint32_t offset, uint32_t value);
uint32_t PlxPci_PciRegisterReadFast(PlxDeviceObject* device, uint16_t offset, PLX_STATUS* status);
PLX_STATUS PlxPci_PciRegisterWriteFast(PlxDeviceObject* device, uint16_t offset, uint32_t value);
uint32_t PlxPci_PciRegisterRead(uint8_t bus, uint8_t slot, uint8_t function, uint16_t offset, PLX_STATUS* status);
uint8_t PlxPci_EepromPresent(PlxDeviceObject* device, PLX_STATUS* status);
PLX_STATUS PlxPci_EepromReadByOffset(PlxDeviceObject* device, uint16_t offset, uint32_t* value);
PLX_STATUS PlxPci_EepromWriteByOffset(PlxDeviceObject* device, uint16_t offset, uint32_t value);
PLX_STATUS PlxPci_InterruptEnable(PlxDeviceObject* device, PlxInterrupt* sources);
PLX_STATUS PlxPci_InterruptDisable(PlxDeviceObject* device, PlxInterrupt* sources);
PLX_STATUS PlxPci_NotificationRegisterFor(PlxDeviceObject* device, PlxInterrupt* sources, PlxNotifyObject* notify);
PLX_STATUS PlxPci_NotificationWait(PlxDeviceObject* device, PlxNotifyObject* notify, uint64_t timeoutMs);
PLX_STATUS PlxPci_NotificationCancel(PlxDeviceObject* device, PlxNotifyObject* notify);
PLX_STATUS PlxPci_DmaChannelOpen(PlxDeviceObject* device, uint8_t channel, PlxDmaProperties* properties);
PLX_STATUS PlxPci_DmaChannelClose(PlxDeviceObject* device, uint8_t channel);
PLX_STATUS PlxPci_DmaTransferUserBuffer(PlxDeviceObject* device, uint8_t channel, PlxDmaParams* params,
                                        uint64_t timeoutMs);
PLX_STATUS PlxPci_DmaStatus(PlxDeviceObject* device, uint8_t channel);
PLX_STATUS PlxPci_DmaControl(PlxDeviceObject* device, uint8_t channel, uint32_t command);
}
