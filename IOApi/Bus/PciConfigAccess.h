// PCI configuration-space access of the card models: the correction of a configuration field
// through the SDK's PCI access library, the configuration mechanism #1 port helpers (0xCF8
// address, 0xCFC data; no lock), and the shared default body that answers FALSE.
#pragma once

#include <cstdint>

namespace iosdk {

inline constexpr uint32_t kPciConfigEnable = 0x80000000u;

// 0x80000000 | bus << 16 | device << 11 | function << 8, each field masked to its width.
uint32_t MakePciConfigAddress(uint32_t bus, uint32_t device, uint32_t function);

// After an identity check of the function (vendor id in the low half of dword 0, device id in
// the high half; false on a mismatch, nothing else read): the dword at `offset`, under `mask`.
bool ReadPciConfigDword(uint16_t bus, uint16_t device, uint16_t function, uint16_t vendorId, uint16_t deviceId,
                        uint16_t offset, uint32_t* value, uint32_t mask);
// After the same check: writes value & mask (bits outside the mask as 0, nothing merged) and
// answers whether the read-back agrees under the mask.
bool WritePciConfigDword(uint16_t bus, uint16_t device, uint16_t function, uint16_t vendorId, uint16_t deviceId,
                         uint16_t offset, uint32_t value, uint32_t mask);

// Sets the bits under `mask` of the configuration dword at the low byte of `offset` of the first
// function with these ids to `value`, writing only when they differ. False only when the library
// cannot be opened; a function that is not found gives true.
bool UpdatePciConfigBits(uint16_t vendorId, uint16_t deviceId, uint16_t offset, uint32_t value, uint32_t mask);

// The default body of the interface operations that answer FALSE without looking at anything.
uint32_t AlwaysFalse(const void* object);

}  // namespace iosdk
