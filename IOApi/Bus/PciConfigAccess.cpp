/*
 * Reaches PCI configuration space in two separate ways. The port helpers select a dword through
 * the address port, confirm the function's ids and then move data, while UpdatePciConfigBits finds
 * the device by its ids through the access library.
 */
#include "IOApi/Bus/PciConfigAccess.h"

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr ULONG kAddressPort = 0xCF8;
constexpr ULONG kDataPort = 0xCFC;
constexpr DWORD kNotFound = 0xFFFFFFFF;

PULONG port(ULONG number) { return reinterpret_cast<PULONG>(static_cast<uintptr_t>(number)); }

// Selects the function's dword 0 and checks its ids; the function's address, or 0 on a mismatch.
uint32_t identified(uint16_t bus, uint16_t device, uint16_t function, uint16_t vendorId, uint16_t deviceId) {
  const uint32_t address = MakePciConfigAddress(bus, device, function);
  ::WRITE_PORT_ULONG(port(kAddressPort), address);
  const uint32_t ids = ::READ_PORT_ULONG(port(kDataPort));
  // An ids dword of 0x12345678 means vendor 0x5678, device 0x1234.
  if ((ids & 0xFFFF) != vendorId || ids >> 16 != deviceId) return 0;
  return address;
}

}  // namespace

uint32_t MakePciConfigAddress(uint32_t bus, uint32_t device, uint32_t function) {
  // Bus 1, device 2, function 3 gives 0x80011300. The enable bit keeps the result nonzero, which
  // lets identified() use 0 for a mismatch.
  return kPciConfigEnable | (bus & 0xFF) << 16 | (device & 0x1F) << 11 | (function & 0x7) << 8;
}

bool ReadPciConfigDword(uint16_t bus, uint16_t device, uint16_t function, uint16_t vendorId, uint16_t deviceId,
                        uint16_t offset, uint32_t* value, uint32_t mask) {
  // `offset` is ORed into the address, so it must be dword-aligned and below 0x100 to stay clear
  // of the function bits.
  const uint32_t address = identified(bus, device, function, vendorId, deviceId);
  if (!address) return false;
  ::WRITE_PORT_ULONG(port(kAddressPort), address | offset);
  *value = ::READ_PORT_ULONG(port(kDataPort)) & mask;
  return true;
}

bool WritePciConfigDword(uint16_t bus, uint16_t device, uint16_t function, uint16_t vendorId, uint16_t deviceId,
                         uint16_t offset, uint32_t value, uint32_t mask) {
  const uint32_t address = identified(bus, device, function, vendorId, deviceId);
  if (!address) return false;
  ::WRITE_PORT_ULONG(port(kAddressPort), address | offset);
  ::WRITE_PORT_ULONG(port(kDataPort), value & mask);
  // The address port still selects the written dword, so reading the data port returns that same
  // register.
  return (::READ_PORT_ULONG(port(kDataPort)) & mask) == (value & mask);
}

bool UpdatePciConfigBits(uint16_t vendorId, uint16_t deviceId, uint16_t offset, uint32_t value, uint32_t mask) {
  if (!PciLibOpen()) return false;
  const DWORD device = PciFindDevice(vendorId, deviceId, 0);
  if (device != kNotFound) {
    const DWORD reg = offset & 0xFF;
    const DWORD old = PciReadConfigDword(device, reg);
    // `value` must lie within `mask`. With old 0x2810, mask 0x7000 and value 0x5000, the dword
    // becomes 0x5810.
    if ((old & mask) != value) PciWriteConfigDword(device, reg, value | (old & ~mask));
  }
  PciLibClose();
  return true;
}

uint32_t AlwaysFalse(const void* /*object*/) { return 0; }

}  // namespace iosdk
